// Drives the volume code against FakeVolumeServices and a captured log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/service.h"
#include "plugin/cusb_manager.h"
#include "tests/support/recording_log.h"
#include "tests/volumes/fake_volume_services.h"
#include "text/ustring.h"

struct ListedSource {
    std::string path;
    std::string name;
    bool operator==(const ListedSource&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ListedSource& source) {
    return out << "{" << source.path << ", " << source.name << "}";
}

// A zeroed source record of the right size.
CPropSource EmptySourceRecord();
// The text of a record field, up to its terminator or the field's end.
UString FieldText(const unsigned short* field, size_t units);
// Every source one EnumSources lists, as UTF-8.
std::vector<ListedSource> ListSources(ISourceManager& manager);

class VolumeCoreTest : public ::testing::Test {
  protected:
    std::vector<ListedSource> List() { return ListSources(manager_); }
    void AddVolume(FakeVolume volume) { services_.volumes.push_back(std::move(volume)); }

    FakeVolumeServices services_;
    RecordingLog log_;
    CUSBManager manager_;  // never released: it lives on the test's stack

  private:
    ScopedService<VolumeServices> servicesGuard_{&services_};
    ScopedService<SystemLog> logGuard_{&log_};
};
