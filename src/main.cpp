/*
 * Hands the command line to run_app and returns its exit code.
 */
#include "app/app.hpp"

int main(int argc, char** argv) { return parlo::app::run_app(argc, argv); }
