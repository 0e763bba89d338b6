#pragma once
// What became of a job, kept on this desk when its register could not be written (a
// server stopped just after the job was sent), so that the print system's job number is
// not lost: written into the register at its next opening on this desk, when `register
// refresh` can then follow the job.
//
// One file for the user, `unwritten-events` in the data folder of Morvel, a line per
// event, written whole; desks' programs take turns on it.
#include "IssueRow.h"
#include "Store.h"

#include <filesystem>
#include <string>

// The spool file.
std::filesystem::path spoolFile();

// Keeps an event of a job of the register named `where` (Store::where). Throws
// base::AppError when it cannot be kept.
void spoolEvent(const std::string& where, issuing::JobKey job, const issuing::JobEvent& event);

// Writes the events kept for this register into it, oldest first, and keeps the rest;
// returns how many were written. An event the register still cannot take stays kept.
int replaySpool(issuing::Store& store);
