<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta http-equiv="refresh" content="5">
<style>
  body { margin: 0; font: 28px sans-serif; color: white; background: transparent; }
  .now { font-size: 40px; font-weight: bold; }
  .before { opacity: 0.6; }
</style>
</head>
<body>
% if tracks:
% now = tracks[-1]
<div class="now">{{ now.get('artist', '') }} &ndash; {{ now.get('title', '') }}</div>
% if now.get('album'):
<div class="album">{{ now['album'] }}</div>
% end
% for track in reversed(tracks[:-1]):
<div class="before">{{ track.get('artist', '') }} &ndash; {{ track.get('title', '') }}</div>
% end
% end
</body>
</html>
