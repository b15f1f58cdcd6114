/*
 * Runs each script line through translate_line into one memory sink, recording the output length
 * before each line so tests can find the Java block that line produced.
 */
#pragma once

#include "scene2java/scene_translator.h"

#include "memory_sink.h"

#include <cstddef>
#include <string>
#include <vector>

// scene2java's output for a script, and where each line's block begins.
struct translated {
    std::string java;
    std::vector<std::size_t> block_starts;
};

inline translated translate(const std::vector<std::string>& lines)
{
    translated t;
    memory_sink sink;
    for (const std::string& line : lines) {
        t.block_starts.push_back(sink.flushed().size());
        // translate_line is given a non-const char pointer, so each line is copied first and the
        // caller's strings stay unchanged.
        std::string copy = line;
        translate_line(copy.data(), sink.out);
        sink.flushed();
    }
    t.java = sink.flushed();
    return t;
}
