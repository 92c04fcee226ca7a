// Registration with the service host: a find by machine code, then a create or an update, and
// the texts of every way it can fail.

#include "net/Registration.h"
#include "UdpFakeHost.h"

#include <gtest/gtest.h>

namespace {

// Each call builds the same fixed machine, user, password and port 9002 with no mapped port, so
// the expected request texts below can be written out in full.
RegistrationInfo Info() {
    RegistrationInfo info;
    info.machineCode = QStringLiteral("m-1");
    info.userName = QStringLiteral("kim");
    info.password = QStringLiteral("pw%1&");
    info.port = 9002;
    info.externalPort = 0;
    return info;
}

// The expected parameter text for Info() with the two local addresses and no public one: the
// password's "%1&" appears as it is, and the empty externalIP and the zero externPort are still
// sent.
const QString Parameters =
    QStringLiteral("code=m-1&name=kim&password=pw%1&&internalIP=10.0.0.5,10.0.0.6"
                   "&externalIP=&port=9002&externPort=0");

// One scenario: the host's replies in order, the requests it must see, and the outcome that
// registerServer must report.
struct RegistrationCase {
    const char* name;
    std::vector<UdpFakeHost::Reply> replies;
    QStringList expectedRequests;
    bool ok;
    QString errorText;
};

} // namespace

TEST(Registration, FindsThenCreatesOrUpdatesAndReportsEachFailure) {
    const QString find = QStringLiteral("get_find_server:code=m-1");
    const QString create = QStringLiteral("post_create_server:") + Parameters;
    const QString update = QStringLiteral("post_update_server:") + Parameters;
    // Replies are "status:body". A 409 shows the fixed name-taken line followed by the whole body,
    // so "409:kim:2" gives "kim:2". Any other failure appends body and then status in parentheses,
    // so "500:db down" gives "db down(500)". When the find fails, nothing follows it.
    const RegistrationCase cases[] = {
        {"unknown PC is created", {"404:none", "200:created"}, {find, create}, true, {}},
        {"known PC is updated", {"200:found", "200:updated"}, {find, update}, true, {}},
        {"name taken on create",
         {"404:none", "409:kim"},
         {find, create},
         false,
         QStringLiteral("사용중인 이름입니다.\nkim")},
        {"name taken on update",
         {"200:found", "409:kim:2"},
         {find, update},
         false,
         QStringLiteral("사용중인 이름입니다.\nkim:2")},
        {"create refused otherwise",
         {"404:none", "500:db down"},
         {find, create},
         false,
         QStringLiteral("서버 등록 실패\ndb down(500)")},
        {"find fails", {"503:busy"}, {find}, false, QStringLiteral("서버 등록 실패\nbusy(503)")},
    };
    for (const RegistrationCase& c : cases) {
        // A fresh fake host for each case, so its reply queue and request log start empty.
        UdpFakeHost host(c.replies);
        ServiceEndpoint endpoint;
        endpoint.host = host.address();
        endpoint.apiPort = host.port();
        const NetResult result =
            registerServer(endpoint, Info(), QStringLiteral("10.0.0.5,10.0.0.6"), QString());
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.errorText, c.errorText) << c.name;
        EXPECT_EQ(host.requests(), c.expectedRequests) << c.name;
    }
}

// With a mapped port and a public address, both addresses and the 9003 mapping end the parameter
// text in that order.
TEST(Registration, AMappedPortGoesIntoTheParameters) {
    RegistrationInfo info = Info();
    info.externalPort = 9003;
    EXPECT_TRUE(
        registrationParameters(info, QStringLiteral("192.168.0.4"), QStringLiteral("203.0.113.9"))
            .endsWith(QStringLiteral("&internalIP=192.168.0.4&externalIP=203.0.113.9"
                                     "&port=9002&externPort=9003")));
}
