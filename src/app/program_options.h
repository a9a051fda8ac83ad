#pragma once

#include <QCommandLineParser>

// The names, version and organisation of the program (where QSettings keeps its settings).
void setProgramIdentity();

// The options of colonnade and colonnade-nofactory; a new option goes here.
void addProgramOptions(QCommandLineParser &parser);

// --help and --version print and exit here, before any window or display is needed.
// Anything else, and any error, is left to the parser once the application exists.
void answerWithoutDisplay(int &argc, char **argv, QCommandLineParser &parser);
