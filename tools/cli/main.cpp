// terva-cli: the reader from the command line (see cli.h).
#include <QCoreApplication>

#include <csignal>
#include <iostream>

#include "app/signal_watch.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  terva::cli::StopRequest stop;
  const terva::app::SignalWatch signalWatch({SIGINT, SIGTERM}, [&stop](int) { stop.request(); });
  auto env = terva::cli::systemEnvironment(QCoreApplication::applicationDirPath().toStdString());
  env.stop = &stop;
  return terva::cli::run(args, std::cout, std::cerr, env);
}
