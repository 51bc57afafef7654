// The installed program prints page documents from what its bundle holds: a copy of the bundle
// folder, with a program that renders an A4 sale the way the print dialog's path does, run in a
// mount namespace where the source tree (and the build folder inside it) is hidden.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Copies the folder `from` into `to`, keeping file permissions.
bool copyTree(const QString& from, const QString& to) {
    QDir source(from);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(source.relativeFilePath(file));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
    }
    return true;
}

TEST(BundlePdf, AnA4DocumentRendersFromTheBundleAloneWithItsFontsEmbedded) {
    for (const char* tool : {"unshare", "pdffonts"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is missing: run scripts/setup (util-linux, poppler-utils).";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_FALSE(dir.path().startsWith(MOVANI_SOURCE)) << "the copy must lie outside the source";
    const QString bundle = dir.filePath("bundle");
    ASSERT_TRUE(copyTree(MOVANI_BUNDLE, bundle));
    ASSERT_TRUE(QFileInfo::exists(bundle + "/data/app.so"));
    const QString program = bundle + "/bundle_pdf";
    ASSERT_TRUE(QFile::copy(BUNDLE_PDF, program));
    const QString out = dir.filePath("sale.pdf");

    QProcess run;
    run.setProcessChannelMode(QProcess::SeparateChannels);
    run.setWorkingDirectory(bundle);
    // The source tree is covered by an empty folder for this one process only.
    run.start("unshare", {"--mount", "--map-root-user", "sh", "-c",
                          "mount -t tmpfs none \"$1\" || exit 97; test ! -e \"$2\" || exit 98; "
                          "exec \"$3\" \"$4\"",
                          "sh", MOVANI_SOURCE, MOVANI_SOURCE "/CMakeLists.txt", program, out});
    ASSERT_TRUE(run.waitForFinished(60'000));
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    if (run.exitCode() == 97 || (run.exitCode() != 0 && errors.contains("unshare:")))
        GTEST_SKIP() << "no mount namespace here: " << errors.toStdString();
    ASSERT_NE(run.exitCode(), 98) << "the source tree was still readable";
    ASSERT_EQ(run.exitCode(), 0) << errors.toStdString();

    QProcess fonts;
    fonts.start("pdffonts", {out});
    ASSERT_TRUE(fonts.waitForFinished(30'000));
    const QString listing = QString::fromUtf8(fonts.readAllStandardOutput());
    int embedded = 0;
    for (const QString& line : listing.split('\n', Qt::SkipEmptyParts).mid(2)) {
        const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
        if (line.contains("PublicSans") && columns.size() >= 7 &&
            columns[columns.size() - 5] == "yes")
            ++embedded;
    }
    EXPECT_EQ(embedded, 2) << listing.toStdString();
}

} // namespace
