/*
 * Turns DNS records into found counters by following a chain: a PTR record names an instance, an
 * SRV record gives that instance its host, and an A record gives the host an address. hear() files
 * each record under names already known, and step() walks the instances, asking for the missing
 * link or reporting new addresses. An SRV or A record that comes before the one naming its owner
 * is not kept, so the caller has to offer it again.
 */
#include "sync/peer/browse_book.h"

#include <algorithm>
#include <cctype>

namespace movani {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

template <typename List> void keepAtMost(List& list, std::size_t limit) {
    while (list.size() > limit)
        list.pop_front();
}

} // namespace

BrowseBook::BrowseBook(std::string ownStationId, BrowseLimits limits)
    : _own(std::move(ownStationId)), _limits(limits) {}

BrowseBook::Instance* BrowseBook::_instance(const std::string& name) {
    for (Instance& instance : _instances)
        if (instance.name == name) return &instance;
    return nullptr;
}

BrowseBook::Host* BrowseBook::_host(const std::string& name) {
    for (Host& host : _hosts)
        if (host.name == name) return &host;
    return nullptr;
}

std::size_t BrowseBook::addressCount() const {
    std::size_t count = 0;
    for (const Host& host : _hosts)
        count += host.addresses.size();
    return count;
}

bool BrowseBook::hear(const DnsRecord& record) {
    static const std::string serviceType = lower(kServiceType);
    std::string owner = lower(record.owner);
    switch (record.type) {
    case DnsType::ptr: {
        if (owner != serviceType) return false;
        std::string name = lower(record.target);
        // The id is the first label with its case kept, while the name is lowered for matching:
        // the target "C7.shop.local" gives id "C7" and name "c7.shop.local".
        std::string id = record.target.substr(0, record.target.find('.'));
        // This counter's own record is about the service, so it counts as heard, but it never
        // becomes an instance.
        if (id.empty() || id == _own) return true;
        if (_instance(name) == nullptr) {
            _instances.push_back({name, id, "", false, {}});
            keepAtMost(_instances, _limits.instances);
        }
        return true;
    }
    case DnsType::srv: {
        Instance* instance = _instance(owner);
        if (instance == nullptr) return false;
        // A later SRV record replaces the host, so an instance can move to another one within a
        // browse.
        instance->host = lower(record.target);
        if (_host(instance->host) == nullptr) {
            _hosts.push_back({instance->host, {}, false});
            keepAtMost(_hosts, _limits.hosts);
        }
        return true;
    }
    case DnsType::a: {
        Host* host = _host(owner);
        if (host == nullptr) return false;
        auto& addresses = host->addresses;
        if (std::find(addresses.begin(), addresses.end(), record.address) == addresses.end()) {
            addresses.push_back(record.address);
            keepAtMost(addresses, _limits.addressesPerHost);
        }
        return true;
    }
    default:
        return false;
    }
}

BrowseBook::Step BrowseBook::step() {
    Step step;
    for (Instance& instance : _instances) {
        if (instance.host.empty()) {
            // Asked once per instance; after that the loop passes over it until hear() fills in
            // the host.
            if (!instance.askedSrv) step.ask.emplace_back(instance.name, DnsType::srv);
            instance.askedSrv = true;
            continue;
        }
        Host* host = _host(instance.host);
        if (host == nullptr) {
            // Its host made way for newer ones: ask again.
            _hosts.push_back({instance.host, {}, false});
            keepAtMost(_hosts, _limits.hosts);
            // Entries are dropped from the front, so with a limit above zero the one just added is
            // still the last.
            host = &_hosts.back();
        }
        if (host->addresses.empty()) {
            // The flag belongs to the host, so two instances on one host lead to a single
            // question.
            if (!host->askedA) step.ask.emplace_back(host->name, DnsType::a);
            host->askedA = true;
            continue;
        }
        for (std::uint32_t address : host->addresses) {
            auto& reported = instance.reported;
            if (std::find(reported.begin(), reported.end(), address) != reported.end()) continue;
            reported.push_back(address);
            keepAtMost(reported, _limits.addressesPerHost);
            step.found.emplace_back(instance.id, address);
        }
    }
    return step;
}

} // namespace movani
