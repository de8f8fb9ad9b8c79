// Labels of the media that files lie on (the name a disk shows beside its
// drive). The archiver labels each disk of a spanned archive it writes; tests
// install a stand-in that records what was asked.
#pragma once

#include <memory>
#include <string>

namespace plat {

class VolumeLabels {
 public:
  virtual ~VolumeLabels() = default;
  // Gives the volume holding `path` (a file or a directory; "" is the
  // current directory) the label; false when the system refuses it.
  virtual bool SetLabel(const std::string& path, const std::string& label) = 0;
};

// The labelling in use; the system's until another is installed.
VolumeLabels& CurrentVolumeLabels();
void InstallVolumeLabels(std::unique_ptr<VolumeLabels> labels);

// The system's labelling: the drive's label on Windows; on POSIX the label of
// the file system where it can take one (which needs the right to change it).
std::unique_ptr<VolumeLabels> MakeSystemVolumeLabels();

}  // namespace plat
