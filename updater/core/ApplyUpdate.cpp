#include "updater/core/ApplyUpdate.h"

#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "common/AtomicFile.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/IniDocument.h"
#include "common/NumberText.h"
#include "common/Registry.h"
#include "common/TextUtil.h"
#include "updater/core/Package.h"
#include "updater/core/TextPieces.h"
#include "updater/core/UpdateFiles.h"
#include "updater/core/UpdateLog.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <system_error>

#ifdef _WIN32
const char* const LoaderProgramName = "Loader.exe";
#else
const char* const LoaderProgramName = "Loader";
#endif

namespace {

constexpr std::uintmax_t MaxListBytes = 16 * 1024 * 1024;
const QString MessageTitle = QStringLiteral("Pellwick");

// Thrown inside the apply for an error that stops it; caught once, at the end step.
struct StopApply {
    UpdaterError Error;
};

// Stops the apply without an error (the user refused, or a check failed and said so).
struct QuietStop {};

// Stops the apply because the program was asked to end: line says where it stood.
struct Interrupted {
    std::string Line;
};

// What became of one command of the list.
enum class Step {
    NotRun,  // not reached, or it changed nothing
    Done,    // it changed the installation
    Pending, // left to the loader
    Skipped, // the user answered No before it
};

// The text of a MSG or MSGYN command as its box shows it: the package's text as text.
QString PackageMessage(const std::string& text)
{
    return ToQString(PrintableText(text, MaxShownLineChars));
}

bool IsRegistryCommand(const std::string& command)
{
    return command == "HKLM_SZ" || command == "HKLM_DW" || command == "HKCU_SZ" || command == "HKCU_DW";
}

// The registry value a registry command writes: its key, key path and value name.
std::string RegistryValueName(const std::string& command, const std::string& parameter)
{
    const std::vector<std::string> pieces = SplitAt(parameter, '+');
    return std::string(command.rfind("HKLM_", 0) == 0 ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") + pieces[0] +
           (pieces.size() > 1 ? "\\" + pieces[1] : std::string());
}

// A clause as a sentence begins: its first letter upper-case.
std::string Capitalised(std::string text)
{
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text;
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names) {
        joined += (joined.empty() ? "" : ", ") + name;
    }
    return joined;
}

// Why a file could not be written, without the file's path that the writer's message starts with.
std::string WriteFailure(const Status& failed, const std::filesystem::path& file)
{
    const std::string prefix = "Could not write \"" + FromFsPath(file) + "\": ";
    const std::string& message = failed.Error();
    return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
}

[[noreturn]] void Raise(std::int32_t number, std::string description)
{
    throw StopApply{{number, std::move(description)}};
}

void RequireName(const std::string& name, const std::string& command, std::size_t line)
{
    if (!IsUpdateFileName(name)) {
        Raise(UpdaterErrorNumber::BadFileName, "Bad file name or number: " + command + " on line " +
                                                   std::to_string(line) + " of update.lst names \"" + name +
                                                   "\", which is not a plain file name in the program folder");
    }
}

// A number text as a whole 32-bit number, as a conversion to Long does (halves to even).
std::int32_t LongOf(const std::string& text)
{
    const std::optional<double> number = WholeTextNumber(text);
    if (!number) {
        Raise(UpdaterErrorNumber::TypeMismatch, "Type mismatch: \"" + text + "\" is not a number");
    }
    const double value = RoundHalfEven(*number);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        Raise(UpdaterErrorNumber::Overflow, "Overflow: " + text + " does not fit in 32 bits");
    }
    return static_cast<std::int32_t>(value);
}

class Applier {
public:
    Applier(const ApplyContext& context, ApplyResult& result)
        : c_(context), result_(result), log_(context.UpdaterPath / "Update.log", context.Time)
    {
    }

    void Run(const std::filesystem::path& packagePath)
    {
        // A box of the apply lets events run: a quit asked for meanwhile waits until the apply has stopped.
        const ApplicationEnd::Hold step = HoldStep(c_.Prompts.Host());
        result_.Pending.Clear();
        // "Update.log" is the record of what each update changed, which a person reads when a later start goes
        // wrong: no update is applied that it would not hold.
        if (Status opened = log_.Open(c_.Config.ApplicationName, c_.Config.InstalledVersion); !opened) {
            const std::string file = FromFsPath(log_.File());
            result_.Error =
                UpdaterError{UpdaterErrorNumber::FileAccess,
                             "Path/File access error: \"" + file + "\" cannot be written (" + opened.Error() + ")"};
            result_.Summary = {NothingChangedLine};
            result_.Notice = "The update was not applied: \"" + file +
                             "\", where every update writes down what it changes, cannot be written (" +
                             opened.Error() + "). Once it can be written, start the update again. " +
                             NothingChangedLine;
            return;
        }
        try {
            if (!Unpack(packagePath) || !ReadList() || !Verify()) {
                throw QuietStop{};
            }
            if (c_.Mode != UpdateMode::Patch) {
                result_.What = ApplyResult::Outcome::Verified;
                log_.Close();
                return;
            }
            RunCommands();
            HandOver();
            StartLoader();
            result_.What = ApplyResult::Outcome::HandOver;
        } catch (const StopApply& stop) {
            result_.Error = stop.Error;
            log_.Write("An error occurred. Err number " + std::to_string(stop.Error.Number) +
                       " with description: " + stop.Error.Description);
            Summarize();
            if (!result_.Notice.empty()) {
                // The box of a stop says what was left, as the window's lines do, and how to go on.
                for (const std::string& line : result_.Summary) {
                    result_.Notice += ' ' + line + (line.ends_with('.') ? "" : ".");
                }
                result_.Notice += " Start the update again once no program uses those files.";
            }
        } catch (const QuietStop&) {
            Summarize();
        } catch (const Interrupted& stop) {
            result_.Summary = {stop.Line};
            Summarize();
        }
        log_.Close();
        if (!log_.Problem().empty()) {
            result_.Notice += std::string(result_.Notice.empty() ? "" : " ") + "\"" + FromFsPath(log_.File()) +
                              "\" could not be written whole (" + log_.Problem() +
                              "): it does not hold every line of this update.";
        }
    }

private:
    void LetEventsRun() const
    {
        if (c_.LetEventsRun) {
            c_.LetEventsRun();
        }
    }

    // A quit was asked for while a box was up (the box answered as cancelled) or while events ran during the
    // apply: the apply goes no further.
    bool EndRequested() const
    {
        const ApplicationEnd* end = c_.Prompts.End();
        return end != nullptr && end->Requested();
    }

    bool Unpack(const std::filesystem::path& packagePath)
    {
        const ExtractResult extracted = ExtractPackage(packagePath, c_.UpdateTempPath, &log_);
        if (extracted.Error) {
            throw StopApply{*extracted.Error};
        }
        log_.Write("Extracted " + FromFsPath(packagePath) + ". Code:" + std::to_string(extracted.Code));
        if (extracted.Code != PackageCode::Unpacked || !FileExists(FromFsPath(ListPath()))) {
            log_.Write("Could not find update.lst or bad decompress. Aborting...");
            c_.Prompts.Message(QStringLiteral("The patch failed to apply, propably due to a bad download or an "
                                              "invalid update file. Try again..."),
                               MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Error"));
            return false;
        }
        return true;
    }

    std::filesystem::path ListPath() const { return ResolveInFolder(c_.UpdateTempPath, "update.lst"); }

    bool ReadList()
    {
        auto text = ReadWholeFile(ListPath(), MaxListBytes);
        if (!text) {
            Raise(UpdaterErrorNumber::FileAccess, "Path/File access error: " + text.Error());
        }
        result_.Entries.Clear();
        const std::vector<std::string_view> lines = SplitLines(text.Value());
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string line = Trim(lines[n]);
            if (line.empty()) {
                continue;
            }
            const std::vector<std::string> fields = SplitAt(line, '*');
            if (fields.size() < 2) {
                continue;
            }
            UpdateListEntry entry;
            entry.Command = Cp1252Upper(Trim(fields[0]));
            if (entry.Command == "COPY") {
                if (fields.size() < 3) {
                    Raise(UpdaterErrorNumber::SubscriptOutOfRange,
                          "Subscript out of range: the COPY on line " + std::to_string(n + 1) + " has no digest");
                }
                entry.Param1 = Trim(fields[1]);
                entry.Param2 = Trim(fields[2]);
                RequireName(entry.Param1, entry.Command, n + 1);
            } else {
                entry.Param3 = Trim(fields[1]);
                if (entry.Command == "README" || entry.Command == "DELETE") {
                    RequireName(entry.Param3, entry.Command, n + 1);
                } else if (entry.Command == "ADDTOINI") {
                    RequireName(SplitAt(entry.Param3, '+')[0], entry.Command, n + 1);
                } else if (entry.Command == "VERSION" && !AcceptVersion(entry.Param3, n + 1)) {
                    return false;
                }
            }
            result_.Entries.Add(std::move(entry));
        }
        log_.Write("Read " + std::to_string(result_.Entries.Count()) + " entries from file list.");
        return true;
    }

    // The package's version against the installed one; false when the user refuses a downgrade.
    bool AcceptVersion(const std::string& text, std::size_t line)
    {
        const std::vector<std::string> pieces = SplitAt(text, '.');
        if (pieces.size() < 3) {
            Raise(UpdaterErrorNumber::SubscriptOutOfRange, "Subscript out of range: the VERSION on line " +
                                                               std::to_string(line) +
                                                               " holds fewer than three numbers");
        }
        const ProductVersion package{RoundToInt32(ParseLeadingNumber(pieces[0])),
                                     RoundToInt32(ParseLeadingNumber(pieces[1])),
                                     RoundToInt32(ParseLeadingNumber(pieces[2]))};
        log_.Write("Version information found. Upgrade Package version is " + text + ".");
        if (package < c_.Config.InstalledVersion) {
            log_.Write("Patch version older than current version.");
            const MsgResult answer = c_.Prompts.Message(
                QStringLiteral("The version you are trying to install is lower than the current one. "
                               "Are you sure that you want to downgrade the program (it might stop "
                               "working properly)?"),
                MsgButtons::YesNo, MsgIcon::Information, QStringLiteral("Confirm."));
            if (EndRequested()) {
                throw Interrupted{std::string(InterruptedLine) + " before the downgrade was answered."};
            }
            if (answer == MsgResult::No) {
                log_.Write("User Aborted update.");
                return false;
            }
        }
        return true;
    }

    bool Verify()
    {
        for (std::size_t i = 1; i <= result_.Entries.Count(); ++i) {
            const UpdateListEntry& entry = result_.Entries[i];
            if (entry.Command != "COPY") {
                continue;
            }
            auto digest = MD5Hash::HashFile(ResolveInFolder(c_.UpdateTempPath, entry.Param1));
            if (!digest) {
                Raise(UpdaterErrorNumber::FileAccess, "Path/File access error: " + digest.Error());
            }
            if (digest.Value() != entry.Param2) {
                log_.Write("Error MD5 hash at filenumber " + std::to_string(i) + ".");
                c_.Prompts.Message(QStringLiteral("Download Files Corrupted... Update is canceled..."), MsgButtons::Ok,
                                   MsgIcon::Critical, QStringLiteral("Error."));
                return false;
            }
            LetEventsRun();
        }
        log_.Write("All files validated.");
        return true;
    }

    void RunCommands()
    {
        const auto& entries = result_.Entries;
        states_.assign(entries.Count() + 1, Step::NotRun);
        for (std::size_t i = 1; i <= entries.Count(); ++i) {
            const UpdateListEntry& entry = entries[i];
            const std::string& command = entry.Command;
            StopIfEndRequested(i);
            if (command == "ADDTOINI") {
                states_[i] = AddToIni(entry.Param3) ? Step::Done : Step::NotRun;
            } else if (command == "COPY") {
                states_[i] = Copy(entry.Param1);
            } else if (command == "MSG") {
                c_.Prompts.Message(PackageMessage(entry.Param3), MsgButtons::Ok, MsgIcon::None, MessageTitle);
                if (!EndRequested()) {
                    log_.Write("Executed command MSG with param: " + entry.Param3);
                }
            } else if (command == "MSGYN") {
                const MsgResult answer =
                    c_.Prompts.Message(PackageMessage(entry.Param3), MsgButtons::YesNo, MsgIcon::None, MessageTitle);
                if (EndRequested()) {
                    continue; // closed by the quit: nobody answered
                }
                log_.Write("Executed command MSGYN with param: " + entry.Param3);
                if (answer == MsgResult::No && i < entries.Count()) {
                    ++i;
                    states_[i] = Step::Skipped;
                    log_.Write("Answer was No, index was increased. Command " + entries[i].Command + ": " +
                               entries[i].Param3 + " will not be executed");
                }
            } else if (command == "README") {
                const std::filesystem::path file = ResolveInFolder(c_.UpdaterPath, entry.Param3);
                if (Status shown = c_.ShowReadme(file); !shown) {
                    Raise(UpdaterErrorNumber::FileNotFound, "File not found: " + shown.Error());
                }
                if (!EndRequested()) {
                    log_.Write("Executed command README with param: " + entry.Param3);
                }
            } else if (command == "DELETE") {
                states_[i] = Delete(entry.Param3);
            } else if (IsRegistryCommand(command)) {
                SetRegistryValue(command, entry.Param3);
                states_[i] = Step::Done;
            }
        }
        // The last command is followed by the hand-over, which a quit during that command stops as well.
        StopIfEndRequested(entries.Count() + 1);
    }

    // Lets events run, then stops the apply when a quit has been asked for, now or during the command before
    // (a long copy lets events run between its blocks, a box runs its own loop): as a failed step stops it,
    // what was done stays done and is told. next is the command that would run now; one past the last one
    // stands for the hand-over to the loader.
    void StopIfEndRequested(std::size_t next)
    {
        LetEventsRun();
        if (!EndRequested()) {
            return;
        }
        const auto& entries = result_.Entries;
        const auto named = [&entries](std::size_t i) {
            const UpdateListEntry& entry = entries[i];
            return entry.Command + " " + (entry.Command == "COPY" ? entry.Param1 : entry.Param3);
        };
        if (next <= entries.Count()) {
            throw Interrupted{std::string(InterruptedLine) + " before command " + std::to_string(next) +
                              " of the list (" + named(next) + ") ran."};
        }
        throw Interrupted{std::string(InterruptedLine) + " before the loader was started" +
                          (entries.Empty() ? std::string(".")
                                           : ", after the last command of the list (" + named(entries.Count()) + ").")};
    }

    // True when the entry was written.
    bool AddToIni(const std::string& parameter)
    {
        const std::vector<std::string> pieces = SplitAt(parameter, '+');
        if (pieces.size() < 4) {
            Raise(UpdaterErrorNumber::SubscriptOutOfRange,
                  "Subscript out of range: ADDTOINI \"" + parameter + "\" needs file+section+key+value");
        }
        // A failed write is not reported; the old file stays as it was.
        return static_cast<bool>(
            WriteIniValue(pieces[1], pieces[2], pieces[3], ResolveInFolder(c_.UpdaterPath, pieces[0])));
    }

    // A file that cannot be replaced now is stored beside it as "$name" for the loader. When that fails
    // too, the loader would be handed a file that does not exist: the apply stops here.
    Step Copy(const std::string& name)
    {
        const std::filesystem::path source = ResolveInFolder(c_.UpdateTempPath, name);
        const std::filesystem::path target = ResolveInFolder(c_.UpdaterPath, name);
        // The copy lets events run between its blocks: a quit then waits until the file is whole.
        const Status copied = CopyIfDifferent(source, target, ActiveFileWriter(), c_.LetEventsRun);
        if (copied) {
            log_.Write("Copied file " + FromFsPath(target));
            return Step::Done;
        }
        const std::filesystem::path staged = c_.UpdaterPath / ToFsPath("$" + name);
        if (Status stored = CopyIfDifferent(source, staged, ActiveFileWriter(), c_.LetEventsRun); !stored) {
            Raise(UpdaterErrorNumber::FileAccess, "Path/File access error: " + name + " not replaced (" +
                                                      WriteFailure(copied, target) + "), nor stored as $" + name +
                                                      " (" + WriteFailure(stored, staged) + ")");
        }
        staged_.push_back(staged);
        result_.Pending.Add("$" + name);
        log_.Write(name + " file was added for later copy.");
        return Step::Pending;
    }

    Step Delete(const std::string& name)
    {
        const std::filesystem::path target = ResolveInFolder(c_.UpdaterPath, name);
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(target, ec)) &&
            std::filesystem::remove(target, ec)) {
            log_.Write("File deleted " + FromFsPath(target));
            return Step::Done;
        }
        result_.Pending.Add("%" + name);
        log_.Write(name + " file was added for later delete.");
        return Step::Pending;
    }

    void SetRegistryValue(const std::string& command, const std::string& parameter)
    {
        const std::vector<std::string> pieces = SplitAt(parameter, '+');
        if (pieces.size() < 3) {
            Raise(UpdaterErrorNumber::SubscriptOutOfRange,
                  "Subscript out of range: " + command + " \"" + parameter + "\" needs key path+value name+value");
        }
        const bool machine = command.rfind("HKLM_", 0) == 0;
        const bool text = command.size() > 3 && command.compare(command.size() - 3, 3, "_SZ") == 0;
        cRegistry registry(c_.Registry, "pellwick");
        registry.ClassKey(machine ? HkeyLocalMachine : HkeyCurrentUser);
        registry.SectionKey(pieces[0]);
        registry.ValueKey(pieces[1]);
        registry.ValueType(text ? RegSz : RegDword);
        try {
            if (text) {
                registry.Value(RegVariant(pieces[2]));
            } else {
                registry.Value(RegVariant(LongOf(pieces[2])));
            }
        } catch (const RegistryError& error) {
            Raise(error.Number(), error.Description());
        }
        log_.Write(std::string("Registry key ") + (machine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") +
                   pieces[0] + pieces[1] + " set to " + pieces[2]);
    }

    void HandOver()
    {
        const std::filesystem::path list = c_.UpdaterPath / LoaderListName;
        if (result_.Pending.Empty()) {
            // A list left by an earlier apply must not make the loader act on it again.
            std::error_code ec;
            std::filesystem::remove(list, ec);
            if (ec) {
                Raise(UpdaterErrorNumber::FileAccess, "Path/File access error: the old \"" + FromFsPath(list) +
                                                          "\" cannot be removed: " + ec.message());
            }
            return;
        }
        log_.Write("Files are marked for deletion/rename. Writing them down for the loader");
        std::string lines;
        for (const std::string& line : result_.Pending) {
            lines += line + "\r\n";
        }
        if (Status written = WriteFileAtomic(list, lines); !written) {
            Raise(UpdaterErrorNumber::FileAccess, "Path/File access error: " + written.Error());
        }
    }

    // The loader takes the files left to it. Where it cannot be started and none are, the update stands whole and
    // the person is told; where some are, the apply stops as a failed step does: the list and the "$name" copies go
    // (Summarize), since no loader takes them.
    void StartLoader()
    {
        if (!c_.StartLoader) {
            return;
        }
        const std::optional<UpdaterError> notStarted = c_.StartLoader();
        if (!notStarted) {
            return;
        }
        const std::string& why = notStarted->Description;
        if (result_.Pending.Empty()) {
            log_.Write(Capitalised(why) + "; nothing was left for it to do.");
            result_.Notice =
                "The update was applied, but " + why + ", so it was not started; nothing was left for it to do.";
            return;
        }
        std::error_code ignored;
        std::filesystem::remove(c_.UpdaterPath / LoaderListName, ignored);
        std::vector<std::string> names;
        for (const std::string& line : result_.Pending) {
            names.push_back(line.substr(1));
        }
        const std::string left = ", so it could not take the files left to it (" + JoinNames(names) + ")";
        result_.Notice = "The update could not be finished: " + why + left + ".";
        Raise(notStarted->Number,
              std::string(notStarted->Number == UpdaterErrorNumber::FileNotFound ? "File not found: "
                                                                                 : "Path/File access error: ") +
                  why + left);
    }

    // The end of a stop. Copies stored for the loader go, since no loader is started; then the window and
    // the log are told whether the installation was changed, and if so what of it and what not.
    void Summarize()
    {
        std::error_code ignored;
        for (const std::filesystem::path& staged : staged_) {
            std::filesystem::remove(staged, ignored);
        }
        staged_.clear();
        std::vector<std::string> replaced, notReplaced, deleted, notDeleted, written, notWritten;
        const auto& entries = result_.Entries;
        for (std::size_t i = 1; i < states_.size(); ++i) {
            const UpdateListEntry& entry = entries[i];
            const bool done = states_[i] == Step::Done;
            if (states_[i] == Step::Skipped) {
                continue;
            }
            if (entry.Command == "COPY") {
                (done ? replaced : notReplaced).push_back(entry.Param1);
            } else if (entry.Command == "DELETE") {
                (done ? deleted : notDeleted).push_back(entry.Param3);
            } else if (entry.Command == "ADDTOINI") {
                (done ? written : notWritten).push_back(SplitAt(entry.Param3, '+')[0]);
            } else if (IsRegistryCommand(entry.Command)) {
                (done ? written : notWritten).push_back(RegistryValueName(entry.Command, entry.Param3));
            }
        }
        result_.PartlyUpdated = !replaced.empty() || !deleted.empty() || !written.empty();
        if (!result_.PartlyUpdated) {
            result_.Summary.push_back(NothingChangedLine);
        } else {
            result_.Summary.push_back("The update stopped halfway: the installation is partly updated.");
            const std::pair<const char*, const std::vector<std::string>*> lists[] = {
                {"Files already replaced: ", &replaced},  {"Files not replaced: ", &notReplaced},
                {"Files already deleted: ", &deleted},    {"Files not deleted: ", &notDeleted},
                {"Settings already written: ", &written}, {"Settings not written: ", &notWritten},
            };
            for (const auto& [title, names] : lists) {
                if (!names->empty()) {
                    result_.Summary.push_back(title + JoinNames(*names));
                }
            }
        }
        for (const std::string& line : result_.Summary) {
            log_.Write(line);
        }
    }

    const ApplyContext& c_;
    ApplyResult& result_;
    UpdateLog log_;
    std::vector<Step> states_;                  // per entry of the list, while the commands run
    std::vector<std::filesystem::path> staged_; // the "$name" copies this apply stored
};

} // namespace

ApplyResult ApplyUpdate(const ApplyContext& context, const std::filesystem::path& packagePath)
{
    ApplyResult result;
    Applier(context, result).Run(packagePath);
    return result;
}
