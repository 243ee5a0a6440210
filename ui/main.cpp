#include "kzd01_settingtool_app.h"

int main(int argc, char** argv) {
  kzd::CKZD01settingtoolApp app(argc, argv);
  return app.Run();
}
