#include "app/app.hpp"

int main(int argc, char** argv) { return parlo::run_app(argc, argv); }
