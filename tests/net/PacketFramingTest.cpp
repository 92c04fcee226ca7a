// The bytes of the backup protocol: checksum, the service's replies, payload fields, and how
// request packets are gathered from a stream and checked.
#include "net/Crc32.h"
#include "net/FrameReceiver.h"
#include "net/PacketReader.h"
#include "net/PacketWriter.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

QByteArray Packet(uint16_t code, const QByteArray& payload) {
    QByteArray packet;
    EXPECT_EQ(PacketWriter::Request(packet, code, payload), PacketWriter::Result::Ok);
    return packet;
}

struct Delivered {
    uint16_t code;
    QByteArray payload;
};

// Feeds blocks to a receiver that knows codes 1 to 8 and records what it hands on.
struct ReceiverProbe {
    FrameReceiver receiver;
    std::vector<Delivered> delivered;

    FrameReceiver::Outcome Feed(const QByteArray& bytes) {
        return receiver.OnBytes(
            bytes.constData(), int(bytes.size()),
            [](uint16_t code) { return code >= 1 && code <= 8; },
            [this](uint16_t code, const char* payload, int length, uint32_t payloadCrc) {
                EXPECT_EQ(payloadCrc, Crc32(0, payload, size_t(length)));
                delivered.push_back({code, QByteArray(payload, length)});
            });
    }
};

} // namespace

TEST(PacketFraming, Crc32IsTheStandardOneAndContinuesOverChunks) {
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(Crc32(0, "", 0), 0u);
    EXPECT_EQ(Crc32Combine(Crc32(0, "1234", 4), Crc32(0, "56789", 5), 5), 0xCBF43926u);
}

TEST(PacketFraming, GreetingIsTheExact42Bytes) {
    QByteArray packet;
    ASSERT_EQ(PacketWriter::Greeting(packet, "VOBackup", "VORK Backup service(1.1)"),
              PacketWriter::Result::Ok);
    QByteArray expected = QByteArray::fromHex("002a0008") + "VOBackup" +
                          QByteArray::fromHex("0018") + "VORK Backup service(1.1)";
    ASSERT_EQ(expected.size(), 38);
    const uint32_t crc = Crc32(0, expected.constData(), 38);
    expected.append(char(crc >> 24))
        .append(char(crc >> 16))
        .append(char(crc >> 8))
        .append(char(crc));
    EXPECT_EQ(packet.toHex(), expected.toHex());
}

TEST(PacketFraming, RepliesHaveTheirLengthsAndTrailingChecksum) {
    QByteArray packet;
    ASSERT_EQ(PacketWriter::Status(packet, 1), PacketWriter::Result::Ok);
    EXPECT_EQ(packet.left(4).toHex(), "00080001");

    ASSERT_EQ(PacketWriter::Checksum(packet, 0xCBF43926u, 0x1'0000'0009ull & 0xffffffffu),
              PacketWriter::Result::Ok);
    EXPECT_EQ(packet.left(12).toHex(), "00100000cbf4392600000009");

    const QString text = QStringLiteral("파일 크기가 다릅니다.");
    ASSERT_EQ(PacketWriter::Error(packet, text), PacketWriter::Result::Ok);
    EXPECT_EQ(packet.size(), 10 + text.toUtf8().size());
    EXPECT_EQ(packet.mid(2, 2).toHex(), "0001");
    PacketReader reader(packet.constData() + 4, int(packet.size()) - 8);
    EXPECT_EQ(reader.readString(), text);

    const uint32_t crc = Crc32(0, packet.constData(), size_t(packet.size() - 4));
    PacketReader tail(packet.constData() + packet.size() - 4, 4);
    EXPECT_EQ(tail.readU32(), crc);

    // An error text too long for one packet is not sent at all.
    EXPECT_EQ(PacketWriter::Error(packet, QString(70000, u'x')), PacketWriter::Result::TooLong);
    EXPECT_TRUE(packet.isEmpty());
}

TEST(PacketFraming, ReaderReadsFieldsInOrderAndReportsShortPayloads) {
    QByteArray payload;
    PacketWriter::AppendString(payload, QString());
    PacketWriter::AppendString(payload, QStringLiteral("사진.jpg"));
    PacketWriter::AppendU32(payload, 0xFFFFFFFEu);
    PacketWriter::AppendLong(payload, -1234567890123);
    PacketReader reader(payload.constData(), int(payload.size()));
    EXPECT_EQ(reader.readString(), QString());
    EXPECT_EQ(reader.BytesLeft(), payload.size() - 2); // the empty string takes its count only
    EXPECT_EQ(reader.readString(), QStringLiteral("사진.jpg"));
    EXPECT_EQ(reader.readU32(), 0xFFFFFFFEu);
    EXPECT_EQ(reader.readLong(), -1234567890123);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.BytesLeft(), 0);

    struct Case {
        QByteArray payload;
        const char* error;
    };
    QByteArray transmitCut; // a start_transmit payload that ends inside the size
    PacketWriter::AppendString(transmitCut, "a.jpg");
    transmitCut.append("\x00\x01", 2);
    const Case cases[] = {
        {QByteArray(), "readString has exceeded"},
        {QByteArray("\x00", 1), "readString has exceeded"},
        {QByteArray("\x00\x05"
                    "abcd",
                    6),
         "readString has exceeded"},
        {transmitCut, "readLong has exceeded"},
    };
    for (const Case& c : cases) {
        PacketReader cut(c.payload.constData(), int(c.payload.size()));
        cut.readString();
        cut.readU32();
        cut.readLong();
        EXPECT_FALSE(cut.Ok());
        EXPECT_EQ(cut.Error(), QLatin1String(c.error)) << c.payload.toHex().constData();
    }
}

TEST(PacketFraming, SplitRequestIsHandledOnceWhenItsLastByteArrives) {
    QByteArray payload;
    PacketWriter::AppendString(payload, "user");
    const QByteArray packet = Packet(1, payload);
    ReceiverProbe probe;
    for (int i = 0; i < packet.size(); ++i) {
        EXPECT_EQ(probe.Feed(packet.mid(i, 1)), FrameReceiver::Outcome::Waiting);
        EXPECT_EQ(probe.delivered.size(), i + 1 == packet.size() ? 1u : 0u);
    }
    ASSERT_EQ(probe.delivered.size(), 1u);
    EXPECT_EQ(probe.delivered[0].code, 1);
    EXPECT_EQ(probe.delivered[0].payload, payload);
    EXPECT_EQ(probe.receiver.Buffered(), 0);

    // Two packets and the start of a third in one block: both whole ones go on.
    ReceiverProbe batch;
    const QByteArray third = Packet(8, {});
    EXPECT_EQ(batch.Feed(Packet(8, {}) + Packet(2, payload) + third.left(3)),
              FrameReceiver::Outcome::Waiting);
    ASSERT_EQ(batch.delivered.size(), 2u);
    EXPECT_EQ(batch.delivered[1].code, 2);
    EXPECT_EQ(batch.receiver.Buffered(), 3);
    batch.Feed(third.mid(3));
    EXPECT_EQ(batch.delivered.size(), 3u);
}

TEST(PacketFraming, FramingErrorsAreReportedWithoutDelivery) {
    QByteArray badCrc = Packet(1, QByteArray("\x00\x01x", 3));
    badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 0x01);
    QByteArray shortLength = Packet(8, {});
    shortLength[1] = 7;
    struct Case {
        const char* name;
        QByteArray bytes;
        FrameReceiver::Outcome outcome;
    };
    const Case cases[] = {
        // Unknown codes are refused as soon as the header is in, long before the packet ends.
        {"code 0", Packet(0, QByteArray(100, 'x')).left(8), FrameReceiver::Outcome::UnknownCode},
        {"code 9", Packet(9, QByteArray(100, 'x')).left(8), FrameReceiver::Outcome::UnknownCode},
        {"bad crc", badCrc, FrameReceiver::Outcome::BadCrc},
        {"length 7", shortLength, FrameReceiver::Outcome::ShortLength},
        {"length 0", QByteArray::fromHex("0000000100000000"), FrameReceiver::Outcome::ShortLength},
    };
    for (const Case& c : cases) {
        ReceiverProbe probe;
        EXPECT_EQ(probe.Feed(c.bytes), c.outcome) << c.name;
        EXPECT_TRUE(probe.delivered.empty()) << c.name;
    }
}

TEST(PacketFraming, BufferHoldsAtMost65535Bytes) {
    // A maximal packet arrives in blocks of 4096: it fits exactly and is delivered.
    const QByteArray maximal = Packet(6, QByteArray(65535 - 8, 'p'));
    ASSERT_EQ(maximal.size(), 65535);
    ReceiverProbe probe;
    for (int at = 0; at < maximal.size(); at += 4096)
        EXPECT_EQ(probe.Feed(maximal.mid(at, 4096)), FrameReceiver::Outcome::Waiting);
    ASSERT_EQ(probe.delivered.size(), 1u);
    EXPECT_EQ(probe.delivered[0].payload.size(), 65527);

    // With 65534 bytes of a packet buffered, a 2-byte block would make 65536: it is dropped.
    // The single last byte (65535 buffered) is taken and completes the packet.
    ReceiverProbe full;
    EXPECT_EQ(full.Feed(maximal.left(65534)), FrameReceiver::Outcome::Waiting);
    EXPECT_EQ(full.Feed(maximal.right(1) + "x"), FrameReceiver::Outcome::Oversized);
    EXPECT_EQ(full.receiver.Buffered(), 65534);
    EXPECT_EQ(full.Feed(maximal.right(1)), FrameReceiver::Outcome::Waiting);
    EXPECT_EQ(full.delivered.size(), 1u);
}
