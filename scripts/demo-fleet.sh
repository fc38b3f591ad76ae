#!/usr/bin/env bash
# Writes the demo fleet of the simulator to standard output: user admin
# (password 123456), GROUPS lines of VEHICLES_PER_GROUP buses each, every bus
# driving a small loop of its own, some offline, some dropping off now and
# then, some raising alarms now and then.
#   scripts/demo-fleet.sh [GROUPS] [VEHICLES_PER_GROUP]
set -euo pipefail
groups=${1:-12}
per_group=${2:-25}
echo '{ "companies": [ { "name": "",'
echo '  "users": [ { "name": "admin", "password": "123456" }, { "name": "guest", "password": "" } ],'
echo '  "groups": ['
for ((g = 1; g <= groups; g++)); do
  sep=$([ "$g" -lt "$groups" ] && echo , || true)
  echo "    { \"id\": $g, \"name\": \"Line $g\", \"parent\": -1 }$sep"
done
echo '  ],'
echo '  "devices": ['
total=$((groups * per_group))
n=0
for ((g = 1; g <= groups; g++)); do
  for ((v = 1; v <= per_group; v++)); do
    n=$((n + 1))
    id=$((1000 + n))
    # A loop of four corners around a point of the city, spread by bus.
    lon=$(printf '114.%04d' $(( (n * 37) % 9000 + 500 )))
    lat=$(printf '22.%04d' $(( (n * 53) % 9000 + 500 )))
    lon2=$(printf '114.%04d' $(( (n * 37) % 9000 + 900 )))
    lat2=$(printf '22.%04d' $(( (n * 53) % 9000 + 900 )))
    online=true; [ $((n % 10)) -eq 0 ] && online=false
    offline=0; [ $((n % 17)) -eq 0 ] && offline=300
    alarm=0; [ $((n % 7)) -eq 0 ] && alarm=$((60 + n % 120))
    sep=$([ "$n" -lt "$total" ] && echo , || true)
    echo "    { \"id\": $id, \"name\": \"Bus $g-$v\", \"idNo\": \"$((20000 + n))\", \"group\": $g, \"channels\": 4," \
         "\"online\": $online, \"offlineEveryS\": $offline, \"alarmEveryS\": $alarm, \"alarmType\": $((1 + n % 8))," \
         "\"route\": [[$lon, $lat], [$lon2, $lat], [$lon2, $lat2], [$lon, $lat2]] }$sep"
  done
done
echo '  ] } ] }'
