#pragma once

#include "parameter.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// The byte link that processors send through.
class Client
{
public:
    virtual ~Client() = default;
    // "host:port"; split at the first colon, nothing is opened.
    virtual void setAddress(std::string_view hostPort) = 0;
    virtual std::string host() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual int send(const Byte *data, int count) = 0;
    virtual int receive(Byte *data, int count) = 0;
    virtual bool isConnected() const = 0;
};

// Splits "host:port" at the first colon. The port must be a decimal number 0..65535.
struct HostPort
{
    std::string host;
    std::optional<int> port;
};
HostPort splitHostPort(std::string_view text);

// Hands whole frames or raw buffers to a client it does not own.
class Sender
{
public:
    explicit Sender(Client *client)
        : m_client(client)
    {
    }
    void send(const Parameter &frame) { send(frame.data(), frame.length()); }
    void send(const Byte *data, int count);

private:
    Client *m_client;
};

// Base of every processor: a client (not owned, may be null), the sender bound to it, and
// the group byte that goes into the processor's frames.
class Processor
{
public:
    explicit Processor(Client *client = nullptr) { rebind(client); }
    void rebind(Client *client)
    {
        m_client = client;
        m_sender = std::make_unique<Sender>(client);
    }
    Client *client() const { return m_client; }
    bool online() const { return m_client && m_client->isConnected(); }

    void setGroup(int group) { m_group = group; }
    int group() const { return m_group; }

    // Line address (byte 7) and device ID (byte 8) that this processor's frames carry.
    void setAddress(int lineAddress, int deviceId)
    {
        m_lineAddress = lineAddress;
        m_deviceId = deviceId;
    }
    int lineAddress() const { return m_lineAddress; }
    int deviceId() const { return m_deviceId; }

protected:
    // The send rule: nothing happens while offline; otherwise fill, seal and send.
    // Returns whether the frame went out.
    template<class Fill> bool transmit(Parameter &frame, Fill fill)
    {
        if (!online())
            return false;
        fill();
        frame.setLineAddress(m_lineAddress);
        frame.setDeviceId(m_deviceId);
        frame.seal();
        m_sender->send(frame);
        return true;
    }

private:
    Client *m_client = nullptr;
    std::unique_ptr<Sender> m_sender;
    int m_group = 0;
    int m_lineAddress = 0, m_deviceId = 1;
};

// Stands in for a processor's client during one send: keeps the bytes instead of sending
// them and reports the state of the link it stands in for, so the send rule still holds.
class FrameCapture : public Client
{
public:
    explicit FrameCapture(const Client *link)
        : m_link(link)
    {
    }
    void setAddress(std::string_view) override { }
    std::string host() const override { return m_link ? m_link->host() : std::string(); }
    void open() override { }
    void close() override { }
    int send(const Byte *data, int count) override
    {
        m_bytes.assign(data, data + count);
        return count;
    }
    int receive(Byte *, int) override { return 0; }
    bool isConnected() const override { return m_link && m_link->isConnected(); }
    const Bytes &bytes() const { return m_bytes; }

private:
    const Client *m_link;
    Bytes m_bytes;
};

// The frame that `send` makes `processor` send now, frozen as bytes and not sent; empty while
// the processor is offline.
template<class Send> Bytes frozenFrame(Processor &processor, Send send)
{
    Client *link = processor.client();
    FrameCapture capture(link);
    processor.rebind(&capture);
    send();
    processor.rebind(link);
    return capture.bytes();
}

inline bool validPath(int path)
{
    return path == 0 || path == 1;
}

// What a set of processors does to all its members; `Set` lists them in senders().
template<class Set> class ProcessorGroup
{
public:
    void rebind(Client *client)
    {
        for (Processor *p : self().senders())
            p->rebind(client);
    }
    // The group byte of every member's frames.
    void setGroup(int group)
    {
        for (Processor *p : self().senders())
            p->setGroup(group);
    }
    // Addresses every member's frames to one cabinet.
    void setAddress(int lineAddress, int deviceId)
    {
        for (Processor *p : self().senders())
            p->setAddress(lineAddress, deviceId);
    }

private:
    Set &self() { return static_cast<Set &>(*this); }
};

} // namespace protocol
