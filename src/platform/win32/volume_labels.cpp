// Drive labels through the system's volume call, on the root of the volume
// that holds the path.
#include "platform/volume_labels.h"

#include "full_path.h"
#include "wide.h"
#include "windows_api.h"

namespace plat {

namespace {

class SystemVolumeLabels : public VolumeLabels {
 public:
  bool SetLabel(const std::string& path, const std::string& label) override {
    const std::wstring root = win32::VolumeRoot(path);
    return !root.empty() && SetVolumeLabelW(root.c_str(), win32::Widen(label).c_str()) != 0;
  }
};

}  // namespace

std::unique_ptr<VolumeLabels> MakeSystemVolumeLabels() { return std::make_unique<SystemVolumeLabels>(); }

}  // namespace plat
