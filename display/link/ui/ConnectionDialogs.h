// The dialogs of a connection: the channel choice "Select Channel", the custom connection "Custom
// Connection" and the port "Connection Port". Each dialog only shows its controls; what OK does is given
// by its owner.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <cstdint>
#include <functional>

class frmSelectChannel : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectChannel(QWidget* parent = nullptr);
    // "Blue" 1, "Red" 2, "Both" 0.
    std::uint8_t Channel() const;

    std::array<QRadioButton*, 3> OptSide{};
    QPushButton* cmdOK;
};

class VldFrom2 : public QDialog {
    Q_OBJECT
public:
    // onOk gets the name and address; it returns false to keep the dialog open.
    VldFrom2(std::function<bool(const QString&, const QString&)> onOk, QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QPushButton* Command1;
    QPushButton* Command2;
};

class frmConnPort : public QDialog {
    Q_OBJECT
public:
    // onOk gets the port text; it returns false to keep the dialog open.
    frmConnPort(std::int32_t port, std::function<bool(const QString&)> onOk, QWidget* parent = nullptr);

    QLabel* lblValidatorConnection;
    QLineEdit* txtConnPort;
    QLabel* Label1;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
};
