// The Linux protected store behind the real channel: owner-only, atomic, survives SIGKILL.
#include <csignal>
#include <random>
#include <sys/stat.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "crypto/secret_store.h"
#include "secret_file.h"
#include "secure_storage_plugin.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

// The mask drops the file-type bits, so a regular file's 0100600 compares as 0600. The struct
// starts zeroed, so a path that does not exist gives 0 and fails the comparisons below.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(SecureStoragePlugin, ReadWriteDeleteAllThroughTheChannel) {
    QTemporaryDir dir;
    // Neither app-data nor Movani exists yet. The first read must treat that as an empty store,
    // and the first write must create the folders, with the owner-only modes checked below.
    const std::string folder = dir.filePath("app-data/Movani").toStdString();
    PluginRegistrar plugins;
    registerSecureStoragePlugin(plugins, folder);
    DeviceSecretStore store = createPlatformSecretStore(plugins);

    EXPECT_EQ(runTask(store.read("device_token")), std::nullopt);
    runTask(store.write("device_token", "t-1"));
    runTask(store.write("storage_key", "k=="));
    // Replaces one value while storage_key stays as it was; the second registrar below reads that
    // key back from disk.
    runTask(store.write("device_token", "t-2"));
    EXPECT_EQ(runTask(store.read("device_token")), "t-2");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/secrets.json"), 0600u);

    // A new program start reads the same file.
    PluginRegistrar again;
    registerSecureStoragePlugin(again, folder);
    EXPECT_EQ(runTask(createPlatformSecretStore(again).read("storage_key")), "k==");

    runTask(store.deleteAll());
    EXPECT_EQ(runTask(store.read("storage_key")), std::nullopt);
    EXPECT_EQ(runTask(store.read("device_token")), std::nullopt);
}

// Writes run off the window's thread; ones started together still each land, none over another.
TEST(SecureStoragePlugin, WritesStartedTogetherAllLand) {
    QTemporaryDir dir;
    PluginRegistrar plugins;
    registerSecureStoragePlugin(plugins, dir.path().toStdString());
    DeviceSecretStore store = createPlatformSecretStore(plugins);
    // A QCoro task starts running when it is created, so all twenty writes are under way before
    // the first one is awaited. Each changes the same file, and two that loaded the same old
    // contents would lose one of the keys.
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < 20; ++i)
        writes.push_back(store.write("k" + std::to_string(i), std::to_string(i)));
    for (auto& write : writes)
        runTask(std::move(write));
    // Reads the file directly instead of through the plug-in, so the count reflects what reached
    // the disk.
    auto values = SecretFile(dir.path().toStdString()).load();
    EXPECT_EQ(values.size(), 20u);
    EXPECT_EQ(values["k7"], "7");
}

// If damage were read as an empty store, a device that had lost its token would look like one that
// never had it.
TEST(SecureStoragePlugin, ADamagedFileIsAnErrorNotAnEmptyStore) {
    QTemporaryDir dir;
    SecretFile file(dir.path().toStdString());
    file.save({{"device_token", "t"}});
    FILE* raw = std::fopen(file.path().c_str(), "w");
    std::fputs("{\"device_tok", raw);
    // Closing flushes the cut-off JSON to disk; until then the reader could still find an empty
    // file.
    std::fclose(raw);
    PluginRegistrar plugins;
    registerSecureStoragePlugin(plugins, dir.path().toStdString());
    EXPECT_THROW(runTask(createPlatformSecretStore(plugins).read("device_token")), std::exception);
}

TEST(SecureStoragePlugin, AKilledWriterLeavesTheOldOrTheNewValues) {
    QTemporaryDir dir;
    // The fixed seed repeats the same delays, 0 to 59 ms, on every run; where the kill lands still
    // depends on timing.
    std::mt19937 random(42);
    std::set<std::string> seen;
    for (int round = 0; round < 30; ++round) {
        QProcess writer;
        writer.start(SECRET_WRITER, {dir.path()});
        ASSERT_TRUE(writer.waitForStarted());
        // The writer prints its line only after its first save, so even in the first round a
        // complete file exists before the kill.
        ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer never started writing";
        QThread::msleep(random() % 60);
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished());

        auto values = SecretFile(dir.path().toStdString()).load();
        // The writer always writes both keys with the same number: a mix would be a torn write.
        ASSERT_EQ(values.size(), 2u);
        // Dropping the "a-" and "b-" prefixes leaves number and filler, which must be equal. The
        // length check below is 2 for the prefix plus 5000, so a shortened value is caught too.
        ASSERT_EQ(values.at("a").substr(2), values.at("b").substr(2));
        ASSERT_EQ(values.at("a").size(), 5002u);
        // Twelve characters hold the prefix and the start of the number: save 37 gives
        // "a-37xxxxxxxx". Different entries mean the rounds stopped at different saves.
        seen.insert(values.at("a").substr(0, 12));
    }
    // The writer was really cut off mid-work, round after round.
    EXPECT_GT(seen.size(), 3u);
}

} // namespace
} // namespace movani
