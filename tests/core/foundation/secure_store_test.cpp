/*
 * Builds a store while no session bus address is set, then takes one secret through write,
 * overwrite and removal with the log captured.
 */
#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

TEST(SecureStore, WithoutAKeyringSecretsLiveInMemoryAndAreNeverLogged)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Unset only while the store is constructed; the old address goes back right after, so later
    // code in this process still finds it.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    SecureStore store;
    // An unset variable reads as empty too, and then stays unset.
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    EXPECT_EQ(store.backend(), SecureStore::Backend::Memory);

    LogCapture log;
    EXPECT_EQ(runTask(store.read("access_token")), std::nullopt);
    runTask(store.write("access_token", "s3cret-token"));
    EXPECT_EQ(runTask(store.read("access_token")), QString("s3cret-token"));
    runTask(store.write("access_token", "rotated"));
    EXPECT_EQ(runTask(store.read("access_token")), QString("rotated"));
    runTask(store.remove("access_token"));
    EXPECT_EQ(runTask(store.read("access_token")), std::nullopt);
    EXPECT_FALSE(log.contains("s3cret")) << "values never reach the log";

    SecureStore fresh(SecureStore::Backend::Memory);
    EXPECT_EQ(runTask(fresh.read("access_token")), std::nullopt) << "nothing outlives its process";
}
