#include "app/main_form.h"
#include "platform/application.h"

namespace app {

// The update procedure drives the FTP client and the zip engine, which are
// not part of the program yet: until they are, the run ends here, after
// start-up and the database configuration have been done.
void TFAtualizarVersaoBremtalor::Download() { plat::Application().Terminate(); }

}  // namespace app
