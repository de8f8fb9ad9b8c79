// File system labels through the kernel's common label call; file systems
// without it (and callers without the right to change it) refuse.
#include "platform/volume_labels.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

namespace plat {

namespace {

class SystemVolumeLabels : public VolumeLabels {
 public:
  bool SetLabel(const std::string& path, const std::string& label) override {
    char text[FSLABEL_MAX] = {};
    if (label.size() >= sizeof text) return false;
    std::memcpy(text, label.data(), label.size());
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool labelled = ::ioctl(fd, FS_IOC_SETFSLABEL, text) == 0;
    ::close(fd);
    return labelled;
  }
};

}  // namespace

std::unique_ptr<VolumeLabels> MakeSystemVolumeLabels() { return std::make_unique<SystemVolumeLabels>(); }

}  // namespace plat
