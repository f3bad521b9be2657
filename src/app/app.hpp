#pragma once
namespace parlo::app {
// Runs the whole program; returns the process exit code.
int run_app(int argc, char** argv);
}  // namespace parlo::app
