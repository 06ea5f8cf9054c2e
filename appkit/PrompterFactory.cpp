/*
 * Turns an environment setting and onScreen into one Prompter: a well-formed setting wins over
 * onScreen, a malformed one is reported and then ignored.
 */
#include "appkit/PrompterFactory.h"

#include "appkit/LogPrompter.h"
#include "appkit/PressingPrompter.h"
#include "appkit/QtPrompter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

std::unique_ptr<Prompter> MakePrompter(bool onScreen, LogPrompter::Answers unseen)
{
    const char* value = std::getenv("HALVERN_PROMPTER");
    if (value != nullptr && *value != '\0') {
        const std::string setting(value);
        const std::string prefix = "log:";
        // A bare "log:" is refused, as an empty path would read as standard error in
        // BoxesGoToErrorOutput.
        if (setting.rfind(prefix, 0) == 0 && setting.size() > prefix.size()) {
            return std::make_unique<LogPrompter>(std::filesystem::path(setting.substr(prefix.size())));
        }
        const std::string press = "press:";
        if (setting.rfind(press, 0) == 0) {
            char* end = nullptr;
            const long delayMs = std::strtol(setting.c_str() + press.size(), &end, 10);
            // "press:" leaves end at the start and "press:250x" leaves it on the x, so both fail;
            // a number too large for long comes back as LONG_MAX and fails the upper bound.
            if (end != setting.c_str() + press.size() && *end == '\0' && delayMs >= 0 && delayMs <= 600000) {
                return std::make_unique<PressingPrompter>(static_cast<int>(delayMs));
            }
        }
        std::fprintf(stderr, "HALVERN_PROMPTER=%s is neither log:FILE nor press:MS; %s\n", value,
                     onScreen ? "the real dialogs are used" : "the boxes go to the standard error output");
    }
    if (!onScreen) {
        return std::make_unique<LogPrompter>(LogPrompter::StandardError{}, unseen);
    }
    return std::make_unique<QtPrompter>();
}

bool BoxesGoToErrorOutput(const Prompter& prompter)
{
    // The cast gives null for a prompter of another type, which then answers false.
    const auto* log = dynamic_cast<const LogPrompter*>(&prompter);
    return log != nullptr && log->File().empty();
}
