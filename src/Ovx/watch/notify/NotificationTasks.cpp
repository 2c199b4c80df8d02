// Device notifications: task lists, samplers and entries.
