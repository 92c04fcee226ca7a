// The service API client: how replies are read, what every failure says, and that a failure
// text never carries the request's parameters.

#include "UdpFakeHost.h"
#include "net/ServiceApi.h"
#include "net/UdpRequester.h"

#include <QTcpServer>
#include <future>
#include <gtest/gtest.h>

namespace {

// Only the host and API port are filled in; every other endpoint field keeps its default.
ServiceEndpoint EndpointOf(const UdpFakeHost& host) {
    ServiceEndpoint endpoint;
    endpoint.host = host.address();
    endpoint.apiPort = host.port();
    return endpoint;
}

// One table row: the text the fake host sends back, and the status and body the client should make
// of it.
struct ReplyCase {
    const char* reply;
    int status;
    const char* body;
};

} // namespace

TEST(UdpServiceApi, RepliesAreSplitAtTheFirstColon) {
    // "409:name:in:use" shows that only the first colon splits. "abc:body" shows that a
    // non-numeric status becomes 0 while the body is still taken.
    const ReplyCase cases[] = {
        {"200:192.0.2.7", 200, "192.0.2.7"},
        {"409:name:in:use", 409, "name:in:use"},
        {"404:", 404, ""},
        {"abc:body", 0, "body"},                           // no digits give status 0
        {"200", 0, "unknown return value at get_request"}, // no colon
        {"", 0, "unknown return value at get_request"},    // empty reply
    };
    for (const ReplyCase& c : cases) {
        // A fresh host per case starts its reply script at index 0, and its requests() holds only
        // this case's datagram.
        UdpFakeHost host({QByteArray(c.reply)});
        const ApiReply reply = get_request(EndpointOf(host), QStringLiteral("get_check_ip"));
        EXPECT_EQ(reply.status, c.status) << c.reply;
        EXPECT_EQ(reply.body, QString::fromUtf8(c.body)) << c.reply;
        // A get request sends the bare command, with no colon.
        EXPECT_EQ(host.requests(), QStringList{QStringLiteral("get_check_ip")});
    }
}

TEST(UdpServiceApi, PostSendsCommandColonParametersAndNamesOnlyTheCommandInFailures) {
    {
        UdpFakeHost host({QByteArray("200:ok")});
        // A post sends "command:parameters" as one datagram, as the recorded request shows.
        const ApiReply reply = post_request(EndpointOf(host), QStringLiteral("post_check_server"),
                                            QStringLiteral("name=kim&password=pw1"));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(host.requests(),
                  QStringList{QStringLiteral("post_check_server:name=kim&password=pw1")});
    }
    // The second host answers without a colon. The failure text must name the command but not the
    // parameters.
    UdpFakeHost host({QByteArray("no colon here")});
    const ApiReply reply = post_request(EndpointOf(host), QStringLiteral("post_check_server"),
                                        QStringLiteral("name=kim&password=pw1"));
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.body, QStringLiteral("unknown return value(post_check_server)"));
}

TEST(UdpServiceApi, NoReplyWithinFiveSecondsFailsWithoutTheParameters) {
    // Each host has one scripted entry, nullopt, so the single request sent to it is never
    // answered.
    UdpFakeHost silentGet({std::nullopt});
    UdpFakeHost silentPost({std::nullopt});
    // Both waits run at once so that the test takes five seconds, not ten.
    auto get = std::async(std::launch::async, [&] {
        return get_request(EndpointOf(silentGet), QStringLiteral("get_check_ip"));
    });
    const ApiReply post = post_request(EndpointOf(silentPost), QStringLiteral("post_create_server"),
                                       QStringLiteral("code=1&name=kim&password=secret"));
    // Waits for the get that runs on the async thread.
    const ApiReply got = get.get();
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.body, QStringLiteral("Failed to access at get_request"));
    EXPECT_EQ(post.status, 0);
    EXPECT_EQ(post.body, QStringLiteral("Failed to access URL(post_create_server)"));
    // The parameters include a password, and it must not appear in the failure text.
    EXPECT_FALSE(post.body.contains(QStringLiteral("secret")));
}

TEST(UdpServiceApi, AReplyFromAnotherAddressIsNotTheAnswer) {
    UdpFakeHost host({QByteArray("200:198.51.100.1")}, QStringLiteral("127.0.0.1"),
                     QStringLiteral("127.0.0.2"));
    UdpRequester requester(1000);
    ASSERT_TRUE(requester.SetDestination(host.address(), host.port()));
    EXPECT_FALSE(requester.Request(QStringLiteral("get_check_ip")).has_value());
    EXPECT_EQ(requester.ErrorText(),
              QStringLiteral("Error: received a packet from unknown source."));

    // A fresh host is needed because the first one's only reply is used up; a second datagram to
    // it would fall past the script and get no answer.
    UdpFakeHost again({QByteArray("200:198.51.100.1")}, QStringLiteral("127.0.0.1"),
                      QStringLiteral("127.0.0.2"));
    // get_request turns a rejected reply into the same text as no reply at all.
    const ApiReply reply = get_request(EndpointOf(again), QStringLiteral("get_check_ip"));
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.body, QStringLiteral("Failed to access at get_request"));
}

TEST(UdpServiceApi, AReplyFromAnotherPortOfTheSameAddressCounts) {
    UdpFakeHost host({QByteArray("200:x")}, QStringLiteral("127.0.0.1"),
                     QStringLiteral("127.0.0.1"));
    const ApiReply reply = get_request(EndpointOf(host), QStringLiteral("get_check_ip"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, QStringLiteral("x"));
}

TEST(UdpServiceApi, WithoutAHostTheRequesterSaysUnknownAddress) {
    // A default endpoint has no host, so the request fails before anything is sent.
    ServiceEndpoint none;
    const ApiReply reply = get_request(none, QStringLiteral("get_check_ip"));
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.body, QStringLiteral("unknown address"));
}

TEST(UdpServiceApi, ProbeSucceedsOnAnyReplyAndTimesOutAfterAShortWait) {
    UdpFakeHost phone({QByteArray("anything")});
    EXPECT_TRUE(probeAddress(phone.address(), phone.port()).ok);
    // The probe sends the datagram "test", and any reply at all counts as success.
    EXPECT_EQ(phone.requests(), QStringList{QStringLiteral("test")});

    UdpFakeHost silent({std::nullopt});
    const ProbeResult probe = probeAddress(silent.address(), silent.port());
    EXPECT_FALSE(probe.ok);
    EXPECT_EQ(probe.errorText, QStringLiteral("socket is timeout"));
}

TEST(UdpServiceApi, APortWithAListenerIsNotFree) {
    QTcpServer listener;
    // Port 0 lets the system choose a free port, which serverPort() then reports.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const quint16 port = listener.serverPort();
    EXPECT_FALSE(isPortFree(port));
    listener.close();
    // The same port becomes free again as soon as the listener closes.
    EXPECT_TRUE(isPortFree(port));
}
