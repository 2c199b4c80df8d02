// Persistent data: records, copy, save and restore.
