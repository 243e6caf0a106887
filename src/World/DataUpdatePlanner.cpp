#include "World/DataUpdatePlanner.h"

#include <algorithm>

#include "World/WorldDataManager.h"

void DataUpdatePlanner::write(const std::string& name, const uint8_t* bytes, size_t count) {
    std::lock_guard lock(mutex);
    staged[name].assign(bytes, bytes + count);
}

void DataUpdatePlanner::write(const std::string& name, Bytes bytes) {
    std::lock_guard lock(mutex);
    staged[name] = std::move(bytes);
}

void DataUpdatePlanner::clear(const std::string& name) {
    std::lock_guard lock(mutex);
    staged[name].clear();
}

bool DataUpdatePlanner::read(const std::string& name, WorldDataManager& data, Bytes& out) {
    return readStaged(name, out) || data.read(name, out);
}

bool DataUpdatePlanner::readStaged(const std::string& name, Bytes& out) {
    std::lock_guard lock(mutex);
    auto found = staged.find(name);
    if (found != staged.end()) {
        out = found->second;
        return true;
    }
    for (auto batch = saving.rbegin(); batch != saving.rend(); ++batch) {
        auto inBatch = (*batch)->find(name);
        if (inBatch != (*batch)->end()) {
            out = inBatch->second;
            return true;
        }
    }
    return false;
}

std::shared_ptr<const StagedFiles> DataUpdatePlanner::unpack() {
    std::lock_guard lock(mutex);
    auto batch = std::make_shared<const StagedFiles>(std::move(staged));
    staged.clear();
    saving.push_back(batch);
    return batch;
}

void DataUpdatePlanner::saveFinished(const std::shared_ptr<const StagedFiles>& batch) {
    std::lock_guard lock(mutex);
    saving.erase(std::remove(saving.begin(), saving.end(), batch), saving.end());
}

bool DataUpdatePlanner::empty() {
    std::lock_guard lock(mutex);
    return staged.empty();
}
