/*
 * Stands in for the system's volume services in tests: BeginScan hands out a scan that answers
 * from lists the test has filled in, and writes down what was asked. Volumes are fixed when the
 * scan begins, while devices and the call records are reached through the services object.
 */
#include "tests/volumes/fake_volume_services.h"

namespace {

// Answers from a copy of the volume list taken when the scan begins, as a snapshot does.
class FakeScan final : public VolumeScan {
  public:
    explicit FakeScan(FakeVolumeServices& services)
        : services_(services), volumes_(services.volumes) {
        for (const FakeVolume& volume : volumes_) mountPoints_.push_back(volume.mountPoint);
    }

    const std::vector<std::string>& MountPoints() override { return mountPoints_; }

    bool MountRecord(const std::string& path, VolumeStatus& status) override {
        const FakeVolume* volume = Find(path);
        // On failure the caller's status stays as it was.
        if (volume == nullptr)
            return false;
        status = VolumeStatus{volume->typeName, volume->mountFrom};
        return true;
    }

    bool StatFs(const std::string& path) override {
        // Recorded before the outcome is known, so failed checks count as well.
        services_.calls.examined.push_back(path);
        const FakeVolume* volume = Find(path);
        return volume != nullptr && !volume->statFails;
    }

    bool LookUpDevice(const std::string& deviceName, bool& removable) override {
        services_.calls.lookups.push_back(deviceName);
        // Read at the time of the call, so a change made during a scan is seen.
        const auto found = services_.devices.find(deviceName);
        if (found == services_.devices.end())
            return false;
        removable = found->second;
        return true;
    }

    bool VolumeName(const std::string& path, const std::string& deviceName,
                    std::string& name) override {
        services_.calls.names.push_back(deviceName);
        const FakeVolume* volume = Find(path);
        // An unknown path and a volume without a name give the same answer.
        if (volume == nullptr || !volume->name)
            return false;
        name = *volume->name;
        return true;
    }

  private:
    const FakeVolume* Find(const std::string& path) const {
        for (const FakeVolume& volume : volumes_) {
            // Compares exact bytes without folding; of two equal mount points the first wins.
            if (volume.mountPoint == path)
                return &volume;
        }
        return nullptr;
    }

    // A reference, so the services object must outlive the scan.
    FakeVolumeServices& services_;
    std::vector<FakeVolume> volumes_;
    std::vector<std::string> mountPoints_;
};

}  // namespace

std::unique_ptr<VolumeScan> FakeVolumeServices::BeginScan() {
    // Counts attempts, including those that fail.
    ++calls.scans;
    if (scanFails)
        return nullptr;
    return std::make_unique<FakeScan>(*this);
}
