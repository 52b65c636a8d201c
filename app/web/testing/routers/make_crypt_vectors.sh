#!/bin/sh
# Writes the crypt(3) vectors that routers/drivers/crypt.test.ts checks against: each password and
# salt as `openssl passwd` hashes them (MD5-crypt -1, SHA-256-crypt -5, SHA-512-crypt -6), so the
# expected values come from a well-known implementation, never from ours. Run from app/web:
#   sh testing/routers/make_crypt_vectors.sh > routers/drivers/crypt_vectors.json && node_modules/.bin/biome format --write routers/drivers/crypt_vectors.json
set -eu
passwords='goodlife
x

a router admin password that is well over sixteen characters long, to cross every block
pässwörd-ünïcode'
salts1='abc
saltsalt
saltsaltTOOLONG
./09AZaz'
salts56='abc
saltsaltsaltsalt
saltsaltsaltsaltTOOLONG
rounds=800$lowrounds
rounds=1000$minrounds
rounds=5000$defaultrounds
rounds=12345$customrounds'
first=1
echo '['
for alg in 1 5 6; do
  if [ "$alg" = 1 ]; then salts=$salts1; else salts=$salts56; fi
  echo "$salts" | while IFS= read -r salt; do
    echo "$passwords" | while IFS= read -r password; do
      hash=$(printf '%s\n' "$password" | openssl passwd "-$alg" -salt "$salt" -stdin)
      # OpenSSL 3.0 refuses an empty password for SHA-crypt; a router's admin password is never empty.
      [ "$hash" = '<NULL>' ] && continue
      [ "$first" = 1 ] || printf ',\n'
      first=0
      printf '{"password": "%s", "salt": "$%s$%s", "crypt": "%s"}' "$password" "$alg" "$salt" "$hash"
    done
    printf ',\n'
  done
done | sed '$ s/,$//'
echo ']'
