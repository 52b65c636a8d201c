// A router's firewall rules as `uci` keeps them, for the fakes that apply a lockdown (the agent's
// door and the SSH command): every apply removes the rules named "ovik_lk_*" and appends the new
// set, and the listing is what `uci show firewall | grep -E 'ovik_lk|src_mac'` prints.

export interface FirewallRule {
  name: string;
  src: string;
  dest: string;
  src_mac?: string;
  target: string;
}

export class FakeFirewall {
  /** The router's rules, its own ones first. */
  rules: FirewallRule[] = [
    {name: 'Allow-DHCP-Renew', src: 'wan', dest: '', target: 'ACCEPT'},
    {name: 'Allow-Ping', src: 'wan', dest: '', target: 'ACCEPT'},
  ];

  /** The router has a guest zone, so the lockdown covers it too. */
  constructor(public guest = false) {}

  apply(catchAll: boolean, macs: readonly string[]): void {
    this.rules = this.rules.filter((rule) => !rule.name.startsWith('ovik_lk_'));
    if (!catchAll) return;
    macs.forEach((mac, i) => {
      this.rules.push({name: `ovik_lk_allow_${i}`, src: 'lan', dest: 'wan', src_mac: mac, target: 'ACCEPT'});
      if (this.guest) {
        this.rules.push({name: `ovik_lk_allow_g${i}`, src: 'guest', dest: 'wan', src_mac: mac, target: 'ACCEPT'});
      }
    });
    this.rules.push({name: 'ovik_lk_deny', src: 'lan', dest: 'wan', target: 'REJECT'});
    if (this.guest) this.rules.push({name: 'ovik_lk_deny_guest', src: 'guest', dest: 'wan', target: 'REJECT'});
  }

  /** The lines of the rules that mention ovik_lk or src_mac, or OVIK_LK_NONE. */
  listing(): string {
    const lines: string[] = [];
    this.rules.forEach((rule, i) => {
      for (const [option, value] of Object.entries(rule)) {
        if (value === undefined || value === '') continue;
        const line = `firewall.@rule[${i}].${option}='${value}'`;
        if (/ovik_lk|src_mac/.test(line)) lines.push(line);
      }
    });
    return lines.length === 0 ? 'OVIK_LK_NONE\n' : `${lines.join('\n')}\n`;
  }
}
