// Starting another program, detached, with arguments and a working folder. No shell is involved:
// the arguments reach the program as they are.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // True when the program was started.
    virtual bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) = 0;
};

class QtProgramLauncher : public ProgramLauncher {
public:
    bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override;
};

// Records every start and answers with a preset result.
class RecordingLauncher : public ProgramLauncher {
public:
    struct Call {
        QString Program;
        QStringList Arguments;
        QString WorkingFolder;
        bool operator==(const Call&) const = default;
    };
    bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
        calls_.push_back({program, arguments, workingFolder});
        return result_;
    }
    void SetResult(bool result) { result_ = result; }
    const std::vector<Call>& Calls() const { return calls_; }

private:
    std::vector<Call> calls_;
    bool result_ = true;
};
