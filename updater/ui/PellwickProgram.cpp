/*
 * Wires the updater's parts together and detaches them from the caller's Prompter at the end.
 */
#include "updater/ui/PellwickProgram.h"

#include <cstdio>

// Members are built in declaration order, so the callbacks given to end_ refer to run_ and window_
// before these exist and must not be called until then.
PellwickProgram::PellwickProgram(PellwickEnvironment environment)
    : prompts_(environment.Prompts),
      registry_(WinePrefixFolder(),
                [](const std::string& line) { std::fprintf(stderr, "pellwick: %s\n", line.c_str()); }),
      // The end closes the main window itself, after the run has ended.
      end_([this](QWidget* w) { return w == &window_; }, [this] { run_.RunEnd(); }),
      run_({environment.AppPath, environment.Prompts, environment.Launcher, environment.Urls, environment.Time,
            registry_, environment.Quit ? environment.Quit : [](int code) { EndApplication(code); },
            environment.Windows, environment.Timings, environment.Unseen}),
      window_(run_)
{
    modalHost_.SetEnd(&end_);
    prompts_.SetModalHost(&modalHost_);
    run_.SetView(&window_);
}

PellwickProgram::~PellwickProgram()
{
    // The Prompter outlives this object, so it must not keep a pointer to modalHost_; a host set
    // by someone else meanwhile is left alone.
    if (prompts_.Host() == &modalHost_) {
        prompts_.SetModalHost(nullptr);
    }
}
