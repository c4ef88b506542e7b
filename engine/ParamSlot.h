#pragma once

/** Index of a slot in the processor's value table. Each slot is named after the ID of the host
    parameter behind it, where it has one; slots 22, 31 to 34 have none. */
struct ParamSlot
{
    enum : int
    {
        amount = 0,
        rate = 1,
        crush = 2,
        pitch = 3,
        sfreq1 = 4,
        sfreq2 = 5,
        sfreq3 = 6,
        sfreq4 = 7,
        swid1 = 8,
        swid2 = 9,
        swid3 = 10,
        swid4 = 11,
        mfreq = 12,
        mres = 13,
        mlfo = 14,
        mdepth = 15,
        mtype = 16,
        gain = 17,
        mode = 18,
        drywet = 19,
        freeze = 20,
        reverse = 21,
        autoTriggerInhibit = 22,
        gmix = 23,
        gtime = 24,
        gfb = 25,
        gpitch = 26,
        gspray = 27,
        pan = 28,
        panrate = 29,
        pandep = 30,
        reserved31 = 31,
        reserved32 = 32,
        filterOn = 33,
        autoTrigger = 34,
        menv = 35,

        count = 36
    };
};

/** The six glitch engines, in the order of the "mode" parameter. */
enum class GlitchMode : int
{
    Stutter = 0,
    Crush = 1,
    RingMod = 2,
    Gate = 3,
    Stretch = 4,
    Scatter = 5
};
