/*
 * Holds the process-wide labelling, which is made on first use from the system's and kept until
 * another is installed.
 */
#include "volume_labels.h"

#include <utility>

namespace plat {

namespace {

std::unique_ptr<VolumeLabels>& Installed() {
  static std::unique_ptr<VolumeLabels> labels = MakeSystemVolumeLabels();
  return labels;
}

}  // namespace

VolumeLabels& CurrentVolumeLabels() { return *Installed(); }

void InstallVolumeLabels(std::unique_ptr<VolumeLabels> labels) { Installed() = std::move(labels); }

}  // namespace plat
