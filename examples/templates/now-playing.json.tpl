{{!json(tracks[-1])}}
