// What one mDNS browse has heard, within bounds: the counters (service instances) it was told
// of, the host each instance names, and the addresses of those hosts. Anyone on the network can
// answer, so every list is capped and the oldest entry makes way for a new one; records about
// names nobody asked after are not kept at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "sync/peer/mdns_codec.h"

namespace movani {

struct BrowseLimits {
    std::size_t instances = 64;
    std::size_t hosts = 64;
    std::size_t addressesPerHost = 4;
};

class BrowseBook {
public:
    explicit BrowseBook(std::string ownStationId, BrowseLimits limits = {});

    // Takes what a record says; true when it was about the service, an instance or a host of
    // this browse (the network is not quiet yet).
    bool hear(const DnsRecord& record);

    struct Step {
        // Names to ask about, with the record type wanted.
        std::vector<std::pair<std::string, std::uint16_t>> ask;
        // Counters found: (counter id, address in host order), each address once per counter.
        std::vector<std::pair<std::string, std::uint32_t>> found;
    };
    // What to ask next and what to report, each only once.
    Step step();

    std::size_t instanceCount() const { return _instances.size(); }
    std::size_t hostCount() const { return _hosts.size(); }
    std::size_t addressCount() const;

private:
    struct Instance {
        std::string name; // lower case
        std::string id;
        std::string host; // lower case; "" until an SRV record names it
        bool askedSrv = false;
        std::deque<std::uint32_t> reported;
    };
    struct Host {
        std::string name; // lower case
        std::deque<std::uint32_t> addresses;
        bool askedA = false;
    };
    Instance* _instance(const std::string& name);
    Host* _host(const std::string& name);

    std::string _own;
    BrowseLimits _limits;
    // Oldest first.
    std::deque<Instance> _instances;
    std::deque<Host> _hosts;
};

} // namespace movani
