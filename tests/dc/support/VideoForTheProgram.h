#pragma once
// Keeps SDL's video up for the whole test program: quitting it unloads libX11 and its
// extensions, whose records of the display would then read as leaks. Including this header
// registers it once per program.

#include <SDL.h>
#include <gtest/gtest.h>

class VideoForTheProgram : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
};

[[maybe_unused]] inline const ::testing::Environment* const videoForTheProgram =
    ::testing::AddGlobalTestEnvironment(new VideoForTheProgram);
