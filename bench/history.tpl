% for n, t in enumerate(history, 1):
%   if 'album' in t:
{{n}}. {{t['artist']}} - {{t['title']}} [{{t['album']}}]
%   else:
{{n}}. {{t['artist']}} - {{t['title']}}
%   end
% end
