#include "BrowserFactory.h"
#include "GeocoderFactory.h"
#include "GeocoderLoader.h"
#include "ModuleLoader.h"
#include "Utf.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <link.h>

#include <cstring>

namespace {

// Whether the geocoding tables are in this process.
bool TablesLoaded()
{
    return dl_iterate_phdr(
               [](dl_phdr_info *info, size_t, void *) { return std::strstr(info->dlpi_name, "libgeocoding") ? 1 : 0; },
               nullptr)
        != 0;
}

// This program sits beside the module in the build's bin folder, as the
// window does, and links none of the tables itself.
TEST(GeocoderModule, LoadsTablesOnlyWhenLoaded)
{
    ASSERT_FALSE(TablesLoaded());
    QString error;
    GeocoderFactory *factory = GeocoderLoader::Load(error);
    ASSERT_NE(factory, nullptr) << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(TablesLoaded());

    const std::unique_ptr<lookup::OfflineGeocoder> geocoder = factory->Create();
    ASSERT_NE(geocoder, nullptr);
    EXPECT_EQ(lookup::ToUtf8(geocoder->Describe(u"13800138000")), "北京市");
    EXPECT_EQ(lookup::ToUtf8(geocoder->Describe(u"123")), "");
}

TEST(GeocoderModule, MissingModuleSaysWhereItLooked)
{
    QString error;
    EXPECT_EQ(ModuleLoader::Load(QStringLiteral("quorvane-nonesuch"), GeocoderFactory_iid, error), nullptr);
    // One reason for beside the program, one for the installed folder.
    EXPECT_EQ(error.count(QStringLiteral("quorvane-nonesuch")), 2) << error.toStdString();
}

// A module that loads but offers another interface is not taken.
TEST(GeocoderModule, WrongInterfaceIsRefused)
{
    QString error;
    EXPECT_EQ(ModuleLoader::Load(QStringLiteral("quorvane-geocoder"), BrowserFactory_iid, error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral(BrowserFactory_iid))) << error.toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    // The loader looks beside the program, which it learns from the application.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
