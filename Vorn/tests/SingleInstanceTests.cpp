#include "Vorn/App/SingleInstance.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

class SingleInstanceTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        folder = QDir(temp.path()).filePath("runtime");
    }
    QTemporaryDir temp;
    QString folder;
};

TEST_F(SingleInstanceTests, ASecondStartHandsItsURLsToTheRunningOne) {
    SingleInstance running(QStringLiteral("vorn-test"), folder);
    ASSERT_TRUE(running.listen());
    QSignalSpy urls(&running, &SingleInstance::urlReceived);

    SingleInstance second(QStringLiteral("vorn-test"), folder);
    const QUrl pairing(QStringLiteral("vorn://agent-pair?callback=http%3A%2F%2F127.0.0.1%3A9&nonce=abc"));
    // The sender blocks, so the listener answers once the event loop runs.
    EXPECT_TRUE(second.forwardToRunningInstance({pairing}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return urls.count() == 1; }, 3000));
    EXPECT_EQ(urls.at(0).at(0).toUrl(), pairing);
}

TEST_F(SingleInstanceTests, AStartWithoutURLsBringsTheRunningWindowForward) {
    SingleInstance running(QStringLiteral("vorn-test"), folder);
    ASSERT_TRUE(running.listen());
    QSignalSpy activations(&running, &SingleInstance::activationRequested);
    SingleInstance second(QStringLiteral("vorn-test"), folder);
    EXPECT_TRUE(second.forwardToRunningInstance({}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations.count() == 1; }, 3000));
}

TEST_F(SingleInstanceTests, WithNoRunningInstanceNothingIsForwarded) {
    SingleInstance alone(QStringLiteral("vorn-test"), folder);
    EXPECT_FALSE(alone.forwardToRunningInstance({}, 200));
}

TEST_F(SingleInstanceTests, TheChannelLivesOnlyInAFolderClosedToOtherUsers) {
    // Made 0700 when missing.
    ASSERT_TRUE(SingleInstance::privateFolder(folder));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder others may enter is refused, and so is the channel in it.
    const QString open = QDir(temp.path()).filePath("open");
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    EXPECT_FALSE(SingleInstance::privateFolder(open));
    SingleInstance refused(QStringLiteral("vorn-test"), open);
    EXPECT_FALSE(refused.listen());
    EXPECT_FALSE(refused.forwardToRunningInstance({}, 200));
    // A link to a private folder is no folder of ours.
    const QString link = QDir(temp.path()).filePath("link");
    ASSERT_TRUE(QFile::link(folder, link));
    EXPECT_FALSE(SingleInstance::privateFolder(link));
}

TEST_F(SingleInstanceTests, ThePeerCheckKnowsThisUser) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(SingleInstance::isSameUserPeer(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_FALSE(SingleInstance::isSameUserPeer(-1));
}

TEST_F(SingleInstanceTests, OnlyVornURLsAreForwardedAndOversizedMessagesAreDropped) {
    const QStringList arguments{"Vorn",
                                "/home/user/Vault",
                                "-test-run",
                                "vorn://auth-callback?code=1",
                                "https://example.com/",
                                "vorn://agent-pair?nonce=2"};
    EXPECT_EQ(SingleInstance::forwardableURLs(arguments),
              (QList<QUrl>{QUrl("vorn://auth-callback?code=1"), QUrl("vorn://agent-pair?nonce=2")}));
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode({QUrl("vorn://a"), QUrl("vorn://b")})),
              (QList<QUrl>{QUrl("vorn://a"), QUrl("vorn://b")}));
    EXPECT_EQ(SingleInstance::decode("file:///etc/passwd\nvorn://ok\n"), QList<QUrl>{QUrl("vorn://ok")});
    EXPECT_TRUE(SingleInstance::decode(QByteArray(SingleInstance::maxMessageBytes + 1, 'v')).isEmpty());
}

} // namespace
} // namespace vorn
