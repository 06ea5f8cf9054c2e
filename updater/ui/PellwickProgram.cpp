#include "updater/ui/PellwickProgram.h"

#include <QCoreApplication>

#include <cstdio>

PellwickProgram::PellwickProgram(PellwickEnvironment environment)
    : registry_(WinePrefixFolder(),
                [](const std::string& line) { std::fprintf(stderr, "pellwick: %s\n", line.c_str()); }),
      run_({environment.AppPath, environment.Prompts, environment.Launcher, environment.Urls, environment.Time,
            registry_, environment.Quit ? environment.Quit : [](int code) { QCoreApplication::exit(code); },
            environment.Windows, environment.Timings}),
      window_(run_)
{
    run_.SetView(&window_);
}
