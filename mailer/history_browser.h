// The history browser: OUTBOUND.HIS record by record, every field of a call.
#pragma once

/// Pages through the history file from the analyser menu until Esc; returns at once, after
/// a notice and a key, when the file does not exist. The file's first record is shown only
/// when it is the file's one record.
void BrowseHistory();
