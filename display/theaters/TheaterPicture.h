// The map picture of a theater being created or edited: read from any format the image library knows,
// reduced to at most 256 colours, made square, shown as a preview and written in its file name's format.
#pragma once

#include "common/Result.h"

#include <QImage>

#include <filesystem>
#include <memory>

struct FIBITMAP;

// Largest side of a theater picture, before and after it is made square. Pictures come from shared
// theater folders, so the size is checked from the file's header before the pixels are decoded.
inline constexpr int MaxTheaterPictureSide = 8192;

class TheaterPicture {
public:
    TheaterPicture();
    ~TheaterPicture();
    TheaterPicture(TheaterPicture&&) noexcept;
    TheaterPicture& operator=(TheaterPicture&&) noexcept;

    // A black square picture of side pixels: with 24 bits per pixel reduced to a 256-colour palette
    // picture, or with 32 bits per pixel kept as it is.
    static Result<TheaterPicture> Black(int side, bool palette);
    // The file as loaded, unconverted (the picture of a theater being edited).
    static Result<TheaterPicture> Load(const std::filesystem::path& file);
    // The file loaded for a theater: more than 8 bits per pixel are reduced to a 256-colour palette
    // (Wu quantiser), and a picture that is not square is stretched to the larger side (bicubic).
    static Result<TheaterPicture> LoadForTheater(const std::filesystem::path& file);

    bool Empty() const { return bitmap_ == nullptr; }
    int Width() const;
    int Height() const;
    int BitsPerPixel() const;

    // The picture as 32-bit pixels for the preview; a null image when empty.
    QImage ToImage() const;
    // Writes the picture in the format that file's extension names (".gif", ".png", ".bmp", ".jpg", ...),
    // replacing file atomically: a GIF picture of more than 8 bits per pixel is reduced to 256 colours
    // first, other formats take the picture as it is or in true colour. A name whose format cannot be
    // written is refused. The old file stays when anything fails.
    Status Save(const std::filesystem::path& file) const;

private:
    explicit TheaterPicture(FIBITMAP* bitmap) : bitmap_(bitmap) {}
    void Reset(FIBITMAP* bitmap);

    FIBITMAP* bitmap_ = nullptr;
};
