// A real card with its camera tree, presented to the plug-in as a removable volume: exFAT
// through this machine's live mount table (fuseblk on a loop device, type and label probed by
// libblkid), FAT through a mount-table entry of type vfat and a label link.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "tests/reliability/card_tree.h"
#include "tests/reliability/fixture_root.h"
#include "tests/reliability/host_road.h"
#include "tests/reliability/real_volume.h"

class CardTest : public ::testing::TestWithParam<RealCard::Kind> {
  protected:
    void SetUp() override;

    // The card's files by their path relative to the card's root.
    const CardFile& FileAt(const std::string& relative) const;
    std::string RelativeToCard(const std::string& absName) const;
    // Every file of the tree that should still be on the card holds its contents, read after
    // a fresh mount so that nothing comes from a cache. Those `gone` are not there; those
    // `changed` are only there.
    void ExpectCardHoldsAllBut(const std::vector<std::string>& gone,
                               const std::vector<std::string>& changed = {});

    std::vector<CardFile> tree_ = CameraCardTree();
    std::unique_ptr<RealCard> card_;
    std::unique_ptr<FixtureRoot> root_;
    std::unique_ptr<TestHost> host_;

  private:
    std::map<std::string, CardFile> files_;
};

std::string KindName(const ::testing::TestParamInfo<RealCard::Kind>& info);
