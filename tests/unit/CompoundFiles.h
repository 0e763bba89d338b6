#pragma once
// Compound documents (the container of an .xls) written for the workbook tests.
#include <gtest/gtest.h>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <filesystem>
#include <string>

// A compound document holding one stream.
inline void writeCompoundFile(const std::filesystem::path& path, const char* streamName, const std::string& bytes)
{
    gsf_init();
    GsfOutput* file = gsf_output_stdio_new(path.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    GsfOutput* stream = gsf_outfile_new_child(ole, streamName, FALSE);
    gsf_output_write(stream, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    gsf_output_close(stream);
    g_object_unref(stream);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(file);
}
