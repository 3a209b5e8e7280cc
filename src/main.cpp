#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "context/app_context.h"
#include "lib/run_app.h"
#include "platform/gtk/gtk_platform.h"

namespace {

// A program started with standard input, output or error closed (`tovu 1>&-`) would hand that number
// to the next file it opens, the display's socket, and its log lines would go into the X connection.
// Before anything else opens a file, each closed one of the three is opened on /dev/null, where what
// is written is discarded without an error.
void open_closed_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace

int main() {
    open_closed_standard_streams();
    tovu::run_app(tovu::gtk::platform(), tovu::embedded_asset_description());
}
