#include "appkit/PrompterFactory.h"

#include "appkit/LogPrompter.h"
#include "appkit/QtPrompter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

std::unique_ptr<Prompter> MakePrompter()
{
    const char* value = std::getenv("HALVERN_PROMPTER");
    if (value != nullptr && *value != '\0') {
        const std::string setting(value);
        const std::string prefix = "log:";
        if (setting.rfind(prefix, 0) == 0 && setting.size() > prefix.size()) {
            return std::make_unique<LogPrompter>(std::filesystem::path(setting.substr(prefix.size())));
        }
        std::fprintf(stderr, "HALVERN_PROMPTER=%s is not log:FILE; the real dialogs are used\n", value);
    }
    return std::make_unique<QtPrompter>();
}
