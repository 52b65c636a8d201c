// The header that opens the router agent's doors on the vessel's network: a member's hub key or the
// router's management key, as bearer. A key of the LAN, never the cloud's token (that only the
// cloud road sends).

export const agentKeyHeader = (key: string): Record<string, string> => ({Authorization: `Bearer ${key}`});
