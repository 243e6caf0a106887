#pragma once
// A walk over a network of pipe cells (copper wires or fluid pipes) that
// collects its endpoints: the cells outside the network it touches, each with
// the face it touches and its shortest distance.
//
// The walk starts at one pipe cell (depth 1) and follows, depth first, the
// connection bits of the cell it stands on (bit i: joined on side i), sides 0
// to 5 in order; a neighbour whose own bits do not point back is still
// entered. Each cell keeps the shortest depth that reached it, so loops end
// and a shorter path walks a cell again. Pipe cells are entered while their
// depth stays below the maximum distance, so with the usual 64 a network
// reaches pipe cells up to depth 63 and endpoints up to distance 64 (an
// endpoint touching the start cell has distance 2).
//
// Endpoints are handed to addEndpoint ordered by distance; equal distances
// keep the order in which they were first found. A machine that touches the
// network on two faces is two endpoints. A walk that meets a chunk still
// loading is not ready and hands out nothing, so a caller never sees part of
// a network; walking into a missing chunk asks the world to make it.
//
// Walkers are built for one lookup, walked once, used and dropped; nothing is
// kept between ticks. World-tick thread only.
#include <cstdint>
#include <memory>
#include <vector>

class Chunk;
class LocalWorld;
class Machine;

class Walker {
public:
    struct Endpoint {
        int x, y, z;   // the endpoint cell
        int side;      // its face that touches the network
        int distance;  // the shortest walk depth at which it was met
    };

    // One chunk the walk entered: kept alive for the walker's life, with the
    // depths reached in it during the walk (one entry per cell, borrowed
    // from a pool for the walk; see Walker.cpp).
    struct ChunkVisitor {
        std::shared_ptr<Chunk> chunk;
        uint64_t* depth = nullptr;
    };

    Walker(LocalWorld& world, int maxDistance);
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // Walks from the pipe cell x, y, z and, when ready, hands every endpoint
    // to addEndpoint in order of distance.
    void performWalk(int x, int y, int z);
    bool isReady() const { return ready; }
    // The endpoints found, in order of distance once the walk is done.
    const std::vector<Endpoint>& getEndpoints() const { return endpoints; }

protected:
    // Whether cells of this world block id belong to the network.
    virtual bool isWalkableBlock(int blockId) = 0;
    // Takes one endpoint after the walk.
    virtual void addEndpoint(int x, int y, int z, int side) = 0;
    // Told, before the endpoints are handed out, how many there are.
    virtual void prepareEndpoints(size_t) {}

public:
    virtual ~Walker();

protected:
    // The machine of an endpoint cell, as LocalWorld::getMachine gives it;
    // a machine the walk's chunks already hold is taken from there.
    std::shared_ptr<Machine> machineAt(int x, int y, int z);

    LocalWorld* world;

private:
    // The depth a cell was reached at in this walk, 0 when it was not.
    uint32_t depthOf(const ChunkVisitor& visitor, int cell) const;
    void returnDepthTables();

    // The visitor of the chunk at that origin, or null while it is loading.
    ChunkVisitor* getVisitor(int cx, int cy, int cz);
    void walkRecur(ChunkVisitor* visitor, int x, int y, int z, int depth);
    void onEndpointFound(int x, int y, int z, int side, int distance);

    int maxDistance;
    // Stamps this walk's depth entries, so that borrowed tables need no
    // clearing.
    uint32_t walkNumber = 0;
    std::vector<std::unique_ptr<ChunkVisitor>> visitors;
    std::vector<Endpoint> endpoints;
    bool ready = true;
};
