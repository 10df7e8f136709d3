/*
 * Exercises one manager object through its several interfaces: which identifiers it answers, how
 * references are counted, how names are bounded and which answers are fixed. Each test starts with
 * a plugin holding one reference from FxPluginMain, and the teardown expects its Release to bring
 * the count to zero, so a test has to hand back the further references it takes. The application
 * name is a static of the class and outlives the manager that set it.
 */
#include "plugin/cusb_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/u16.h"

namespace {

class ManagerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FxPluginMain(&plugin_)); }
    void TearDown() override {
        if (plugin_ != nullptr) {
            EXPECT_EQ(plugin_->Release(), 0);
        }
    }
    // Returns a borrowed pointer: the reference from QueryInterface is dropped at once, so the
    // pointer stays valid while plugin_ holds its own.
    ISourceManager* Manager() {
        void* out = nullptr;
        EXPECT_TRUE(plugin_->QueryInterface(kIidSourceManager, &out));
        plugin_->Release();  // keep the count at one for the test
        return static_cast<ISourceManager*>(out);
    }
    IFxPlugin* plugin_ = nullptr;
};

TEST_F(ManagerTest, QueryInterfaceAnswersItsIdentifiers) {
    struct Case {
        long iid;
        void* expected;
    };
    // The full class is needed to work out each expected interface pointer, since several bases of
    // one object can lie at different addresses.
    auto* object = static_cast<CUSBManager*>(plugin_);
    const std::vector<Case> cases = {
        {0, static_cast<ISourceManager*>(object)},
        {1, static_cast<IFxPlugin*>(object)},
        {2, static_cast<ISourceManager*>(object)},
        {13, static_cast<ISourceManagerCapabilities*>(object)},
        {3, nullptr},
        {6, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases) {
        // A non-null start value shows that a refused identifier makes the call write null.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(plugin_->QueryInterface(c.iid, &out), c.expected != nullptr) << c.iid;
        EXPECT_EQ(out, c.expected) << c.iid;
        if (out != nullptr) {
            EXPECT_EQ(static_cast<IFxBase*>(plugin_)->Release(), 1);
        }
    }
}

TEST_F(ManagerTest, CountIsSharedAcrossInterfaces) {
    void* caps = nullptr;
    ASSERT_TRUE(plugin_->QueryInterface(kIidSourceManagerCapabilities, &caps));
    void* fromCaps = nullptr;
    ASSERT_TRUE(static_cast<ISourceManagerCapabilities*>(caps)->QueryInterface(1, &fromCaps));
    EXPECT_EQ(fromCaps, plugin_);
    EXPECT_EQ(plugin_->AddRef(), 0);  // AddRef never reports the count
    // Four references are held here: the initial one, two from the queries and one from AddRef.
    // This Release leaves three, the next two, and the last one, which the teardown drops.
    EXPECT_EQ(static_cast<ISourceManagerCapabilities*>(caps)->Release(), 3);
    EXPECT_EQ(Manager()->Release(), 2);
    EXPECT_EQ(plugin_->Release(), 1);
}

TEST_F(ManagerTest, ReleaseOfTheLastReferenceDestroys) {
    EXPECT_EQ(plugin_->Release(), 0);
    // The object is gone; null keeps the teardown from releasing it again.
    plugin_ = nullptr;
}

TEST_F(ManagerTest, GetPluginNameBounds) {
    const std::u16string name = u"ZAD Oredezo Zovedud";
    struct Case {
        unsigned int size;
        size_t written;  // units written, terminator included
    };
    // The name has 19 units. Size 5 gives its first five with no terminator, 19 still has no room
    // for one, and 20 fits it. Size 100000 exceeds the real 300-unit buffer, so padding up to the
    // given size would overrun it.
    for (const Case c :
         {Case{0, 0}, Case{5, 5}, Case{19, 19}, Case{20, 20}, Case{260, 20}, Case{100000, 20}}) {
        std::vector<unsigned short> buffer(300, 0x7777);
        plugin_->GetPluginName(buffer.data(), c.size);
        for (size_t i = 0; i < buffer.size(); ++i) {
            const unsigned short expected =
                i < c.written ? (i < name.size() ? name[i] : 0) : 0x7777;
            ASSERT_EQ(buffer[i], expected) << "size " << c.size << " unit " << i;
        }
    }
    plugin_->GetPluginName(nullptr, 260);  // writes nothing, must not crash
}

TEST_F(ManagerTest, FixedAnswers) {
    EXPECT_EQ(plugin_->GetPluginType(), 3);
    unsigned char first[16] = {}, second[16] = {};
    plugin_->GetPluginUID(first);
    plugin_->GetPluginUID(second);
    EXPECT_EQ(0, memcmp(first, second, 16));
    EXPECT_EQ(0, memcmp(first, CUSBManager::m_uidManager, 16));

    void* caps = nullptr;
    ASSERT_TRUE(plugin_->QueryInterface(kIidSourceManagerCapabilities, &caps));
    auto* capabilities = static_cast<ISourceManagerCapabilities*>(caps);
    eSourceManagerCap pushPull{};
    eSourceManagerDetectCap detect{7};
    EXPECT_EQ(capabilities->GetPushPullStatus(pushPull), FX_OK);
    EXPECT_EQ(capabilities->GetSourceDetectionStatus(detect), FX_OK);
    EXPECT_EQ(pushPull, 3u);
    EXPECT_EQ(detect, 0u);
    capabilities->Release();

    ISourceManager* manager = Manager();
    EXPECT_EQ(manager->Init(), FX_OK);
    EXPECT_EQ(manager->RegisterEventCallbackFunc(nullptr, eSourceEventType{}), FX_E_NOTIMPL);
    EXPECT_EQ(manager->UnRegisterEventCallbackFunc(nullptr), FX_E_NOTIMPL);
}

TEST_F(ManagerTest, SetApplicationNameDropsFromTheFirstAsciiDigit) {
    struct Case {
        UString name;
        UString stored;
    };
    const UString longName(300, 'n');
    // At most 254 units are stored. With 253 letters and a digit the digit does the cutting; with
    // 254 and a digit both rules end at the same place.
    const std::vector<Case> cases = {
        {U(u"Photo Tool 7.2"), U(u"Photo Tool ")},
        {U(u"3D Viewer"), U(u"")},
        {U(u"Viewer"), U(u"Viewer")},
        {U(u"Arabic \u0663 digit"), U(u"Arabic \u0663 digit")},  // only 0-9 count
        {longName, UString(254, 'n')},
        {UString(253, 'n') + U(u"9"), UString(253, 'n')},
        {UString(254, 'n') + U(u"9"), UString(254, 'n')},
        {U(u""), U(u"")},
    };
    ISourceManager* manager = Manager();
    for (const auto& c : cases) {
        EXPECT_EQ(manager->SetApplicationName(c.name.c_str()), FX_OK);
        EXPECT_EQ(CUSBManager::m_strAppName, c.stored) << c.name.size();
    }
}

TEST_F(ManagerTest, StaticsAreSharedByEveryManager) {
    IFxPlugin* second = nullptr;
    ASSERT_TRUE(FxPluginMain(&second));
    EXPECT_NE(second, plugin_);
    Manager()->SetApplicationName(P(u"Shared"));
    second->Release();
    EXPECT_EQ(CUSBManager::m_strAppName, U(u"Shared"));
}

}  // namespace
