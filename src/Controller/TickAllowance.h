#pragma once
// How often a command that works a machine by hand may act: once every
// `interval` ticks of its controller. Clients send such commands as fast as
// they like; faster than a hand clicks they only answer, and do nothing.
class TickAllowance {
public:
    explicit TickAllowance(int interval) : interval(interval), ticksSince(interval) {}

    // Called once per tick.
    void tick() {
        if (ticksSince < interval) ++ticksSince;
    }
    // True, and used up, when the interval has passed since the last use.
    bool take() {
        if (ticksSince < interval) return false;
        ticksSince = 0;
        return true;
    }

private:
    const int interval;
    int ticksSince;
};
